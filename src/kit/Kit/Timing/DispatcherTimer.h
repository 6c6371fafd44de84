#pragma once

#include <Kit/Core/Event.h>
#include <Kit/Formats/TimeSpan.h>

#include <functional>
#include <memory>

class QTimer;

namespace Korvane::Kit {

// A timer whose Tick is raised on the user-interface thread every Interval while it is enabled.
// Stopping it takes effect at once: no tick arrives after Stop.
class IDispatcherTimer
{
public:
    virtual ~IDispatcherTimer() = default;

    [[nodiscard]] virtual TimeSpan Interval() const = 0;
    virtual void SetInterval(TimeSpan interval) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    [[nodiscard]] virtual bool IsEnabled() const = 0;

    [[nodiscard]] Event<> &Tick() { return m_tick; }

protected:
    Event<> m_tick;
};

// The timer of the running program, over a precise QTimer of the thread that creates it: the
// first tick comes one full interval after Start, and none comes early.
class DispatcherTimer final : public IDispatcherTimer
{
public:
    DispatcherTimer();
    ~DispatcherTimer() override;

    [[nodiscard]] TimeSpan Interval() const override { return m_interval; }
    // Throws std::out_of_range for a negative interval or one beyond QTimer's reach (about 24 days).
    void SetInterval(TimeSpan interval) override;
    void Start() override;
    void Stop() override;
    [[nodiscard]] bool IsEnabled() const override;

private:
    std::unique_ptr<QTimer> m_timer;
    TimeSpan m_interval;
};

// Makes a stopped timer: a DispatcherTimer, or what a TimerFactoryOverride in effect makes.
// Everything in the program that needs a timer gets it here.
[[nodiscard]] std::unique_ptr<IDispatcherTimer> CreateDispatcherTimer();

// While it lives, CreateDispatcherTimer makes its timers with `factory` (tests use manual timers);
// the previous factory comes back when it goes. Overrides nest.
class TimerFactoryOverride
{
public:
    using Factory = std::function<std::unique_ptr<IDispatcherTimer>()>;

    explicit TimerFactoryOverride(Factory factory);
    ~TimerFactoryOverride();
    TimerFactoryOverride(const TimerFactoryOverride &) = delete;
    TimerFactoryOverride &operator=(const TimerFactoryOverride &) = delete;

private:
    Factory m_previous;
};

} // namespace Korvane::Kit
