/*
 * Turns a TimeSpan into text, either in a fixed invariant form or by walking a custom pattern one
 * run of repeated characters at a time. Clock splits the span's magnitude into components once.
 * Each pattern run picks one component, pads it with Digits and passes it through LocaleDigits,
 * while quotes and backslashes copy literal text. RegisterTimeSpanFormatter hooks FormatTimeSpan
 * into CompositeFormat for TimeSpan values.
 */
#include "TimeSpanFormat.h"

#include "CompositeFormat.h"

#include <QVariant>


using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

QString Digits(qint64 value, qsizetype width)
{
    // The width is a minimum and padding never cuts, so 123 days with "d" still gives "123".
    return QString::number(value).rightJustified(width, u'0');
}

// The same number in the locale's digits (Arabic-Indic ones under ar_EG, for instance), so that a
// time reads like the other figures beside it.
QString LocaleDigits(const QString &latin, const QLocale &locale)
{
    // A locale whose zero is the Latin one is taken to use Latin digits, and the text comes back
    // unchanged.
    if (locale.zeroDigit() == u"0") {
        return latin;
    }
    QString text;
    for (const QChar c : latin) {
        // Each digit is rewritten on its own through the locale's number formatting; every other
        // character is copied as it is.
        text += c.isDigit() ? locale.toString(c.digitValue()) : QString(c);
    }
    return text;
}

// How many times the character at `at` repeats from there.
qsizetype RunLength(QStringView pattern, qsizetype at)
{
    qsizetype end = at;
    // Each character is compared with pattern[at], so only a run of that same character is
    // counted: "hh:mm" at 0 gives 2.
    while (end < pattern.size() && pattern[end] == pattern[at]) {
        ++end;
    }
    return end - at;
}

// A span's clock components without its sign. The size is taken unsigned: the shortest span,
// -2^63 ticks, has no positive counterpart in 64 signed bits.
struct Clock
{
    explicit Clock(TimeSpan span)
    {
        const qint64 ticks = span.Ticks();
        // The negation is done in unsigned arithmetic: for -2^63 ticks, 0 minus the converted
        // value is 2^63, which fits in quint64.
        const quint64 size = ticks < 0 ? 0 - quint64(ticks) : quint64(ticks);
        days = qint64(size / TimeSpan::TicksPerDay);
        hours = qint64(size / TimeSpan::TicksPerHour % 24);
        // totalHours is not reduced modulo 24; it is what H and HH print.
        totalHours = qint64(size / TimeSpan::TicksPerHour);
        minutes = qint64(size / TimeSpan::TicksPerMinute % 60);
        seconds = qint64(size / TimeSpan::TicksPerSecond % 60);
        fraction = qint64(size % TimeSpan::TicksPerSecond);
    }

    qint64 days, hours, totalHours, minutes, seconds;
    // In ticks, 0 to 9,999,999.
    qint64 fraction;
};

QString ConstantForm(TimeSpan span)
{
    const Clock clock(span);
    QString text = span.Ticks() < 0 ? u"-"_s : QString();
    // Days appear only when there is at least one whole day, and the fraction only when it is
    // non-zero: minus 1 day 2 h 3 min 4.5 s gives "-1.02:03:04.5000000", and 90 seconds gives
    // "00:01:30".
    if (clock.days > 0) {
        text += QString::number(clock.days) + u'.';
    }
    text += Digits(clock.hours, 2) + u':' + Digits(clock.minutes, 2) + u':' + Digits(clock.seconds, 2);
    if (clock.fraction != 0) {
        text += u'.' + Digits(clock.fraction, 7);
    }
    return text;
}

} // namespace

QString FormatTimeSpan(TimeSpan span, QStringView pattern, const QLocale &locale)
{
    // This path writes Latin digits whatever the locale, since ConstantForm never calls
    // LocaleDigits.
    if (pattern.isEmpty() || pattern == u"c") {
        return ConstantForm(span);
    }
    const Clock clock(span);
    QString text;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const qsizetype run = RunLength(pattern, i);
        // A run longer than its letter allows, such as "hhh", matches no branch and reaches the
        // final else, which gives "".
        if (c == u'd' && run <= 8) {
            text += LocaleDigits(Digits(clock.days, run), locale);
        } else if (c == u'h' && run <= 2) {
            text += LocaleDigits(Digits(clock.hours, run), locale);
        } else if (c == u'H' && run <= 2) {
            text += LocaleDigits(Digits(clock.totalHours, run), locale);
        } else if (c == u'm' && run <= 2) {
            text += LocaleDigits(Digits(clock.minutes, run), locale);
        } else if (c == u's' && run <= 2) {
            text += LocaleDigits(Digits(clock.seconds, run), locale);
        } else if (c == u'f' && run <= 7) {
            qint64 fraction = clock.fraction;
            // The fraction keeps only its first `run` digits: 5,678,912 ticks with "ff" becomes 56
            // after five divisions by ten.
            for (qsizetype drop = 7 - run; drop > 0; --drop) {
                fraction /= 10;
            }
            text += LocaleDigits(Digits(fraction, run), locale);
        } else if (c == u'\\') {
            if (i + 1 >= pattern.size()) {
                return {};
            }
            // The escape consumes two characters and skips i += run, so two backslashes give one
            // literal backslash instead of being counted as a run.
            text += pattern[i + 1];
            i += 2;
            continue;
        } else if (c == u'\'' || c == u'"') {
            // The closing quote must be the same kind as the opening one; a quote of the other
            // kind inside is copied as text.
            const qsizetype close = pattern.indexOf(c, i + 1);
            if (close < 0) {
                return {};
            }
            text += pattern.mid(i + 1, close - i - 1);
            i = close + 1;
            continue;
        } else {
            return {};
        }
        i += run;
    }
    return text;
}

void RegisterTimeSpanFormatter()
{
    CompositeFormat::RegisterFormatter(
        QMetaType::fromType<TimeSpan>(), [](const QVariant &value, QStringView format, const QLocale &locale) {
            // The value is read back out as a TimeSpan; the formatter is registered under
            // TimeSpan's metatype.
            return FormatTimeSpan(value.value<TimeSpan>(), format, locale);
        });
}

} // namespace Korvane::Kit
