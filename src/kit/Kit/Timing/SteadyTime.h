#pragma once

#include <Kit/Formats/TimeSpan.h>

#include <functional>

namespace Korvane::Kit {

// The time gone by on a steady clock since a fixed moment: for measuring how long something
// took or waited, never a date. Whatever in the program measures time reads it here, beside the
// timers of CreateDispatcherTimer, so that a test's hand-driven clock stands in for both.
[[nodiscard]] TimeSpan SteadyNow();

// While it lives, SteadyNow answers with `source` (tests use a ManualClock's time); the previous
// source comes back when it goes. Overrides nest.
class SteadyTimeOverride
{
public:
    using Source = std::function<TimeSpan()>;

    explicit SteadyTimeOverride(Source source);
    ~SteadyTimeOverride();
    SteadyTimeOverride(const SteadyTimeOverride &) = delete;
    SteadyTimeOverride &operator=(const SteadyTimeOverride &) = delete;

private:
    Source m_previous;
};

} // namespace Korvane::Kit
