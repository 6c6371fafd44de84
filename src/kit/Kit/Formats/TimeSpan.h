/*
 * Holds a length of time as one signed tick count and exposes it to QML as the value type
 * timeSpan, with read-only properties. Constexpr factories build spans, getters derive clock-style
 * components and totals, and operators compare, add and subtract spans. Every derived value is
 * computed from m_ticks on each read, so nothing else has to be kept in step.
 */
#pragma once

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <compare>

namespace Korvane::Kit {

// A length of time in signed 100-nanosecond ticks. Its components work like a clock's: 1 h 2 min
// 3 s has hours 1, minutes 2 and seconds 3; a negative span has negative components.
class TimeSpan
{
    Q_GADGET
    QML_VALUE_TYPE(timeSpan)
    Q_PROPERTY(qint64 ticks READ Ticks CONSTANT)
    Q_PROPERTY(int days READ Days CONSTANT)
    Q_PROPERTY(int hours READ Hours CONSTANT)
    Q_PROPERTY(int minutes READ Minutes CONSTANT)
    Q_PROPERTY(int seconds READ Seconds CONSTANT)
    Q_PROPERTY(int milliseconds READ Milliseconds CONSTANT)
    Q_PROPERTY(double totalSeconds READ TotalSeconds CONSTANT)
    Q_PROPERTY(double totalMilliseconds READ TotalMilliseconds CONSTANT)

public:
    // Each unit is built from the one below it, so a day is 864,000,000,000 ticks, well within
    // qint64.
    static constexpr qint64 TicksPerMillisecond = 10'000;
    static constexpr qint64 TicksPerSecond = 1'000 * TicksPerMillisecond;
    static constexpr qint64 TicksPerMinute = 60 * TicksPerSecond;
    static constexpr qint64 TicksPerHour = 60 * TicksPerMinute;
    static constexpr qint64 TicksPerDay = 24 * TicksPerHour;

    constexpr TimeSpan() = default;
    // Explicit, so a bare integer never turns into a span without being asked; FromTicks says the
    // same thing by name.
    constexpr explicit TimeSpan(qint64 ticks)
        : m_ticks(ticks)
    {
    }

    [[nodiscard]] static constexpr TimeSpan Zero() { return TimeSpan(); }
    [[nodiscard]] static constexpr TimeSpan FromTicks(qint64 ticks) { return TimeSpan(ticks); }
    [[nodiscard]] static constexpr TimeSpan FromMilliseconds(qint64 milliseconds)
    {
        return TimeSpan(milliseconds * TicksPerMillisecond);
    }
    [[nodiscard]] static constexpr TimeSpan FromSeconds(qint64 seconds) { return TimeSpan(seconds * TicksPerSecond); }

    [[nodiscard]] constexpr qint64 Ticks() const { return m_ticks; }
    // Integer division truncates toward zero, so minus 1 h 30 min gives Days 0, Hours -1 and
    // Minutes -30, which is how negative spans get negative components.
    [[nodiscard]] constexpr int Days() const { return int(m_ticks / TicksPerDay); }
    // Dividing first and then taking the remainder keeps hours within -23 to 23: 49 hours gives
    // Days 2 and Hours 1.
    [[nodiscard]] constexpr int Hours() const { return int(m_ticks / TicksPerHour % 24); }
    [[nodiscard]] constexpr int Minutes() const { return int(m_ticks / TicksPerMinute % 60); }
    [[nodiscard]] constexpr int Seconds() const { return int(m_ticks / TicksPerSecond % 60); }
    [[nodiscard]] constexpr int Milliseconds() const { return int(m_ticks / TicksPerMillisecond % 1000); }
    // Totals keep the fraction: 15,000,000 ticks gives TotalSeconds 1.5, while Seconds gives 1.
    [[nodiscard]] constexpr double TotalSeconds() const { return double(m_ticks) / TicksPerSecond; }
    [[nodiscard]] constexpr double TotalMilliseconds() const { return double(m_ticks) / TicksPerMillisecond; }

    // The defaulted comparisons look only at m_ticks, so spans order by signed length, negative
    // spans first.
    friend constexpr bool operator==(TimeSpan, TimeSpan) = default;
    friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;
    // Only the tick counts are combined; no normalizing is needed, because components are derived
    // again on every read.
    friend constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) { return TimeSpan(a.m_ticks + b.m_ticks); }
    friend constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) { return TimeSpan(a.m_ticks - b.m_ticks); }

private:
    qint64 m_ticks = 0;
};

} // namespace Korvane::Kit
