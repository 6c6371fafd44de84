#pragma once

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Timing/SteadyTime.h>

#include <memory>
#include <vector>

namespace Korvane::Kit {

class ManualClock;

// A timer that ticks by hand, for tests. Fire raises Tick as an elapsed interval would, and does
// nothing while the timer is stopped. On a ManualClock it also ticks as the clock advances.
class ManualTimer final : public IDispatcherTimer
{
public:
    ManualTimer() = default;
    ~ManualTimer() override;
    ManualTimer(const ManualTimer &) = delete;
    ManualTimer &operator=(const ManualTimer &) = delete;

    [[nodiscard]] TimeSpan Interval() const override { return m_interval; }
    void SetInterval(TimeSpan interval) override { m_interval = interval; }
    // A new start counts the interval from zero.
    void Start() override;
    void Stop() override { m_enabled = false; }
    [[nodiscard]] bool IsEnabled() const override { return m_enabled; }

    // Raises Tick when the timer is enabled; returns whether it did.
    bool Fire();

    // Time counted towards the next tick.
    [[nodiscard]] TimeSpan Elapsed() const { return m_elapsed; }

private:
    friend class ManualClock;

    ManualClock *m_clock = nullptr;
    TimeSpan m_interval;
    TimeSpan m_elapsed;
    bool m_enabled = false;
};

// Hand-driven time for tests. While a clock lives, every timer the program makes through
// CreateDispatcherTimer is a ManualTimer on it, Kit::SteadyNow answers with its Now, and Advance
// moves all of them forward together.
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
    void Advance(TimeSpan by);

    // The living timers made on this clock, in the order they were made.
    [[nodiscard]] const std::vector<ManualTimer *> &Timers() const { return m_timers; }
    [[nodiscard]] TimeSpan Now() const { return m_now; }

private:
    friend class ManualTimer;

    std::unique_ptr<IDispatcherTimer> MakeTimer();
    void Forget(ManualTimer *timer);

    std::vector<ManualTimer *> m_timers;
    TimeSpan m_now;
    TimerFactoryOverride m_override;
    SteadyTimeOverride m_time;
};

} // namespace Korvane::Kit
