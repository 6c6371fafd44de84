#include "ManualTimer.h"

#include <algorithm>
#include <optional>

namespace Korvane::Kit {

ManualTimer::~ManualTimer()
{
    if (m_clock) {
        m_clock->Forget(this);
    }
}

void ManualTimer::Start()
{
    if (!m_enabled) {
        m_enabled = true;
        m_elapsed = TimeSpan::Zero();
    }
}

bool ManualTimer::Fire()
{
    if (!m_enabled) {
        return false;
    }
    m_elapsed = TimeSpan::Zero();
    m_tick.Raise();
    return true;
}

ManualClock::ManualClock()
    : m_override([this] { return MakeTimer(); })
    , m_time([this] { return m_now; })
{
}

ManualClock::~ManualClock()
{
    for (ManualTimer *timer : m_timers) {
        timer->m_clock = nullptr;
    }
}

std::unique_ptr<IDispatcherTimer> ManualClock::MakeTimer()
{
    auto timer = std::make_unique<ManualTimer>();
    timer->m_clock = this;
    m_timers.push_back(timer.get());
    return timer;
}

void ManualClock::Forget(ManualTimer *timer)
{
    std::erase(m_timers, timer);
}

void ManualClock::Advance(TimeSpan by)
{
    const auto ticking = [](const ManualTimer *timer) {
        return timer->IsEnabled() && timer->Interval() > TimeSpan::Zero();
    };
    TimeSpan left = by;
    while (left > TimeSpan::Zero()) {
        // The timer due first; ties go to the one made first.
        std::optional<TimeSpan> step;
        for (const ManualTimer *timer : m_timers) {
            if (ticking(timer)) {
                const TimeSpan due = timer->Interval() - timer->Elapsed();
                step = step ? std::min(*step, due) : due;
            }
        }
        if (!step || *step > left) {
            break;
        }
        // Every ticking timer sees the step go by before any of them fires, so handlers that
        // start other timers find time already counted.
        const std::vector<ManualTimer *> timers = m_timers;
        std::vector<ManualTimer *> due;
        for (ManualTimer *timer : timers) {
            if (ticking(timer)) {
                timer->m_elapsed = timer->m_elapsed + *step;
                if (timer->m_elapsed >= timer->Interval()) {
                    due.push_back(timer);
                }
            }
        }
        m_now = m_now + *step;
        left = left - *step;
        for (ManualTimer *timer : due) {
            // A handler may have stopped or destroyed a timer due at the same moment.
            if (std::find(m_timers.begin(), m_timers.end(), timer) != m_timers.end()) {
                timer->Fire();
            }
        }
    }
    for (ManualTimer *timer : m_timers) {
        if (ticking(timer)) {
            timer->m_elapsed = timer->m_elapsed + left;
        }
    }
    m_now = m_now + left;
}

} // namespace Korvane::Kit
