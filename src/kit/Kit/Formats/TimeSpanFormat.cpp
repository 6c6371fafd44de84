#include "TimeSpanFormat.h"

#include "CompositeFormat.h"

#include <QVariant>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

QString Digits(qint64 value, qsizetype width)
{
    return QString::number(value).rightJustified(width, u'0');
}

// The same number in the locale's digits (Arabic-Indic ones under ar_EG, for instance), so that a
// time reads like the other figures beside it.
QString LocaleDigits(const QString &latin, const QLocale &locale)
{
    if (locale.zeroDigit() == u"0") {
        return latin;
    }
    QString text;
    for (const QChar c : latin) {
        text += c.isDigit() ? locale.toString(c.digitValue()) : QString(c);
    }
    return text;
}

// How many times the character at `at` repeats from there.
qsizetype RunLength(QStringView pattern, qsizetype at)
{
    qsizetype end = at;
    while (end < pattern.size() && pattern[end] == pattern[at]) {
        ++end;
    }
    return end - at;
}

QString ConstantForm(TimeSpan span)
{
    const qint64 ticks = std::llabs(span.Ticks());
    const TimeSpan size(ticks);
    QString text = span.Ticks() < 0 ? u"-"_s : QString();
    if (size.Days() > 0) {
        text += QString::number(size.Days()) + u'.';
    }
    text += Digits(size.Hours(), 2) + u':' + Digits(size.Minutes(), 2) + u':' + Digits(size.Seconds(), 2);
    if (const qint64 fraction = ticks % TimeSpan::TicksPerSecond; fraction != 0) {
        text += u'.' + Digits(fraction, 7);
    }
    return text;
}

} // namespace

QString FormatTimeSpan(TimeSpan span, QStringView pattern, const QLocale &locale)
{
    if (pattern.isEmpty() || pattern == u"c") {
        return ConstantForm(span);
    }
    const TimeSpan size(std::llabs(span.Ticks()));
    QString text;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern[i];
        const qsizetype run = RunLength(pattern, i);
        if (c == u'd' && run <= 8) {
            text += LocaleDigits(Digits(size.Days(), run), locale);
        } else if (c == u'h' && run <= 2) {
            text += LocaleDigits(Digits(size.Hours(), run), locale);
        } else if (c == u'm' && run <= 2) {
            text += LocaleDigits(Digits(size.Minutes(), run), locale);
        } else if (c == u's' && run <= 2) {
            text += LocaleDigits(Digits(size.Seconds(), run), locale);
        } else if (c == u'f' && run <= 7) {
            qint64 fraction = size.Ticks() % TimeSpan::TicksPerSecond;
            for (qsizetype drop = 7 - run; drop > 0; --drop) {
                fraction /= 10;
            }
            text += LocaleDigits(Digits(fraction, run), locale);
        } else if (c == u'\\') {
            if (i + 1 >= pattern.size()) {
                return {};
            }
            text += pattern[i + 1];
            i += 2;
            continue;
        } else if (c == u'\'' || c == u'"') {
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
            return FormatTimeSpan(value.value<TimeSpan>(), format, locale);
        });
}

} // namespace Korvane::Kit
