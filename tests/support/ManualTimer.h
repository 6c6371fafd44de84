#pragma once

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Timing/SteadyTime.h>

#include <QObject>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace Korvane::Kit {

class ManualClock;

// A timer that ticks by hand, for tests. Fire raises Tick as an elapsed interval would, on the
// thread that made the timer, and does nothing while the timer is stopped. On a ManualClock it
// also ticks as the clock advances. Started, stopped and read from any thread.
class ManualTimer final : public IDispatcherTimer
{
public:
    ManualTimer() = default;
    ~ManualTimer() override;
    ManualTimer(const ManualTimer &) = delete;
    ManualTimer &operator=(const ManualTimer &) = delete;

    [[nodiscard]] TimeSpan Interval() const override { return TimeSpan(m_interval.load()); }
    void SetInterval(TimeSpan interval) override { m_interval = interval.Ticks(); }
    // A new start counts the interval from zero.
    void Start() override;
    void Stop() override { m_enabled = false; }
    [[nodiscard]] bool IsEnabled() const override { return m_enabled; }

    // Raises Tick when the timer is enabled; returns whether it did. Called on another thread
    // than the timer's, it waits for the tick to have run on the timer's.
    bool Fire();

    // Time counted towards the next tick.
    [[nodiscard]] TimeSpan Elapsed() const { return TimeSpan(m_elapsed.load()); }

private:
    friend class ManualClock;
    struct Waiter;

    bool FireHere();
    [[nodiscard]] bool OnItsThread() const;
    // Queues a Fire to the timer's thread; the waiter's Wait returns once it ran, or once the
    // timer went without running it.
    [[nodiscard]] std::shared_ptr<Waiter> PostFire();

    ManualClock *m_clock = nullptr;
    // Of the thread that made the timer: its ticks are queued there.
    QObject m_context;
    std::atomic<qint64> m_interval = 0;
    std::atomic<qint64> m_elapsed = 0;
    std::atomic<bool> m_enabled = false;
};

// Hand-driven time for tests. While a clock lives, every timer the program makes through
// CreateDispatcherTimer is a ManualTimer on it, Kit::SteadyNow answers with its Now (on any
// thread), and Advance moves all of them forward together.
class ManualClock
{
public:
    ManualClock();
    ~ManualClock();
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    // Lets `by` pass: each enabled timer ticks once for every full interval it sees go by, in
    // time order (timers due together tick in the order they were made). A timer started during
    // Advance counts from that moment. Timers with a zero or negative interval never tick here.
    // A timer made on another thread ticks there, and Advance waits for it; what its tick queued
    // to this thread is then handled at once, as the time going by here would.
    void Advance(TimeSpan by);

    // The living timers made on this clock, in the order they were made (read while no other
    // thread makes or destroys one).
    [[nodiscard]] const std::vector<ManualTimer *> &Timers() const { return m_timers; }
    [[nodiscard]] TimeSpan Now() const { return TimeSpan(m_now.load()); }

private:
    friend class ManualTimer;

    std::unique_ptr<IDispatcherTimer> MakeTimer();
    void Forget(ManualTimer *timer);

    // Guards m_timers, which timers made on other threads join and leave.
    mutable std::mutex m_mutex;
    std::vector<ManualTimer *> m_timers;
    std::atomic<qint64> m_now = 0;
    TimerFactoryOverride m_override;
    SteadyTimeOverride m_time;
};

} // namespace Korvane::Kit
