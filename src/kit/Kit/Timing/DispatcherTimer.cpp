#include "DispatcherTimer.h"

#include <QTimer>

#include <limits>
#include <stdexcept>

namespace Korvane::Kit {

DispatcherTimer::DispatcherTimer()
    : m_timer(std::make_unique<QTimer>())
{
    // Qt's default coarse timer may fire up to 5 % early to bunch wake-ups together; a precise
    // one never ticks before its interval has passed, so ticks keep the configured cadence.
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { m_tick.Raise(); });
}

DispatcherTimer::~DispatcherTimer() = default;

void DispatcherTimer::SetInterval(TimeSpan interval)
{
    const qint64 milliseconds = interval.Ticks() / TimeSpan::TicksPerMillisecond;
    if (interval < TimeSpan::Zero() || milliseconds > std::numeric_limits<int>::max()) {
        throw std::out_of_range("DispatcherTimer: the interval must be between zero and about 24 days");
    }
    m_interval = interval;
    m_timer->setInterval(int(milliseconds));
}

void DispatcherTimer::Start()
{
    // Starting a running timer does not restart its interval.
    if (!m_timer->isActive()) {
        m_timer->start();
    }
}

void DispatcherTimer::Stop()
{
    m_timer->stop();
}

bool DispatcherTimer::IsEnabled() const
{
    return m_timer->isActive();
}

namespace {
TimerFactoryOverride::Factory &CurrentFactory()
{
    static TimerFactoryOverride::Factory factory;
    return factory;
}
} // namespace

std::unique_ptr<IDispatcherTimer> CreateDispatcherTimer()
{
    if (const auto &factory = CurrentFactory()) {
        return factory();
    }
    return std::make_unique<DispatcherTimer>();
}

TimerFactoryOverride::TimerFactoryOverride(Factory factory)
    : m_previous(std::exchange(CurrentFactory(), std::move(factory)))
{
}

TimerFactoryOverride::~TimerFactoryOverride()
{
    CurrentFactory() = std::move(m_previous);
}

} // namespace Korvane::Kit
