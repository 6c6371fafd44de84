// The composite format parser, with time spans among its arguments: any format and pattern give
// text (or nothing), without undefined behaviour, for any span from the shortest to the longest.
//   input: int64 ticks, a double, a byte choosing the locale, then the format
#include "FuzzInput.h"

#include <Kit/Formats/CompositeFormat.h>
#include <Kit/Formats/TimeSpanFormat.h>

#include <QLocale>
#include <QVariant>

#include <cstring>

using Korvane::Kit::TimeSpan;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QLocale locales[] = { QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Arabic, QLocale::Egypt), QLocale(QLocale::Turkish, QLocale::Turkey) };
    Korvane::Fuzz::FuzzInput input(data, size);
    const TimeSpan span(input.Take<qint64>());
    double number = 0;
    const quint64 bits = input.Take<quint64>();
    std::memcpy(&number, &bits, sizeof number);
    const QLocale &locale = locales[input.Take<quint8>() % std::size(locales)];
    const QString format = QString::fromUtf8(input.Rest());

    const QVariantList args { QVariant::fromValue(span), number, format, qint64(bits), QVariant() };
    (void)Korvane::Kit::CompositeFormat::Format(format, args, locale);
    (void)Korvane::Kit::FormatTimeSpan(span, format, locale);
    (void)Korvane::Kit::CompositeFormat::FormatNumber(number, format, locale);
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Korvane::Kit::RegisterTimeSpanFormatter();
    return 0;
}
