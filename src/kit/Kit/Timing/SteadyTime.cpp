/*
 * SteadyNow reads one process-wide source slot and falls back to steady_clock counted in TimeSpan
 * ticks; each SteadyTimeOverride swaps its source into that slot and restores the previous one
 * when destroyed, so nested overrides must end in reverse order.
 */
#include "SteadyTime.h"

#include <chrono>

namespace Korvane::Kit {

namespace {
SteadyTimeOverride::Source &CurrentSource()
{
    static SteadyTimeOverride::Source source;
    return source;
}
} // namespace

TimeSpan SteadyNow()
{
    if (const auto &source = CurrentSource()) {
        return source();
    }
    using Ticks = std::chrono::duration<qint64, std::ratio<1, TimeSpan::TicksPerSecond>>;
    return TimeSpan(std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

SteadyTimeOverride::SteadyTimeOverride(Source source)
    : m_previous(std::exchange(CurrentSource(), std::move(source)))
{
}

SteadyTimeOverride::~SteadyTimeOverride()
{
    CurrentSource() = std::move(m_previous);
}

} // namespace Korvane::Kit
