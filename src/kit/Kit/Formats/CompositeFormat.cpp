/*
 * Expands composite format strings. Format copies literal text and doubled braces, and hands each
 * "{index[:format]}" item's argument to FormatValue. FormatValue tries a formatter registered for
 * the argument's meta type, then FormatNumber for numeric types, then the value's text form.
 * Registered formatters sit in one process-wide table keyed by meta type id, and each formatted
 * item passes through Isolated before it is appended.
 */
#include "CompositeFormat.h"

#include <QHash>

#include <algorithm>

#include <cmath>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

QHash<int, CompositeFormat::ValueFormatter> &Formatters()
{
    static QHash<int, CompositeFormat::ValueFormatter> formatters;
    return formatters;
}

// Rounds to `decimals` places, a midpoint away from zero (QLocale alone would round it to even).
double RoundAwayFromZero(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    const double whole = std::trunc(scaled);
    // Only a scaled value lying exactly on a half is pushed outward: 1234.25 with one decimal
    // scales to 12342.5, whole 12342, giving 1234.3, and -2.5 with none gives -3. Anything else is
    // returned as is for QLocale to round.
    if (std::abs(scaled - whole) == 0.5) {
        return (whole + (scaled < 0 ? -1.0 : 1.0)) / scale;
    }
    return value;
}

QString Fixed(double value, int decimals, bool grouped, const QLocale &locale)
{
    QLocale numberLocale = locale;
    // The copy's number options are replaced, not merged, so "N" formats get the locale's default
    // grouping and all others none.
    numberLocale.setNumberOptions(grouped ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    return numberLocale.toString(RoundAwayFromZero(value, decimals), 'f', decimals);
}

bool IsNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

QString FormatValue(const QVariant &value, QStringView format, const QLocale &locale)
{
    if (const auto formatter = Formatters().constFind(value.metaType().id()); formatter != Formatters().cend()) {
        return (*formatter)(value, format, locale);
    }
    if (IsNumber(value)) {
        const double number = value.toDouble();
        if (format.isEmpty()) {
            QLocale numberLocale = locale;
            numberLocale.setNumberOptions(QLocale::OmitGroupSeparator);
            // With no format a number takes its shortest round-trip digits without group
            // separators, e.g. 1234.5 as "1234.5" in an English locale.
            return numberLocale.toString(number, 'g', QLocale::FloatingPointShortest);
        }
        return CompositeFormat::FormatNumber(number, format, locale);
    }
    return value.toString();
}

// In a right-to-left locale each formatted item goes between a first-strong isolate (U+2068) and
// its pop (U+2069): the bidirectional algorithm would otherwise run neighbouring numbers together
// into one right-to-left stretch, and "4.61 / 10.00" would read "10.00 / 4.61". Left-to-right
// locales keep their texts exactly as they are.
QString Isolated(QString item, const QLocale &locale)
{
    if (item.isEmpty() || locale.textDirection() != Qt::RightToLeft) {
        return item;
    }
    return QChar(0x2068) + item + QChar(0x2069);
}

} // namespace

QString CompositeFormat::FormatNumber(double value, QStringView format, const QLocale &locale)
{
    const QChar kind = format.isEmpty() ? u'G' : format.front().toUpper();
    if ((kind == u'F' || kind == u'N') && format.size() <= 3) {
        bool ok = true;
        // "F" alone means two decimals and "F3" means three. A tail that is not a number, such as
        // "Fx", fails toInt and falls through; its letter keeps it from counting as a custom
        // pattern, so the shortest form is used.
        const int decimals = format.size() == 1 ? 2 : format.mid(1).toInt(&ok);
        if (ok && decimals >= 0) {
            return Fixed(value, decimals, kind == u'N', locale);
        }
    }
    // A custom pattern such as "0" or "0.00": the digits after the point give the decimals.
    const qsizetype point = format.indexOf(u'.');
    const bool custom = std::all_of(
        format.begin(), format.end(), [](QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; });
    if (custom && !format.isEmpty()) {
        // With "0.00" the point sits at 1 in a size of 4, so there are 2 decimals. "#,##0" has no
        // point, so it gets none, and its comma turns grouping on.
        const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
        return Fixed(value, decimals, format.contains(u','), locale);
    }
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString CompositeFormat::Format(QStringView format, const QVariantList &args, const QLocale &locale)
{
    QString result;
    result.reserve(format.size() + 16);
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'{' || c == u'}') {
            if (i + 1 < format.size() && format[i + 1] == c) {
                result += c; // "{{" or "}}"
                ++i;
                continue;
            }
            // A lone closing brace is kept as text rather than rejected.
            if (c == u'}') {
                result += c;
                continue;
            }
            const qsizetype end = format.indexOf(u'}', i + 1);
            // With no closing brace, the rest of the text, this brace included, is copied
            // unchanged.
            if (end < 0) {
                result += format.mid(i);
                break;
            }
            const QStringView item = format.mid(i + 1, end - i - 1);
            const qsizetype colon = item.indexOf(u':');
            bool ok = false;
            // The index may be padded with spaces, as in "{ 1 :F2}". An index that does not parse,
            // or that has no argument, drops the whole item from the output.
            const int index = item.left(colon < 0 ? item.size() : colon).trimmed().toInt(&ok);
            if (ok && index >= 0 && index < args.size()) {
                result += Isolated(
                    FormatValue(args[index], colon < 0 ? QStringView() : item.mid(colon + 1), locale), locale);
            }
            i = end;
            continue;
        }
        result += c;
    }
    return result;
}

void CompositeFormat::RegisterFormatter(QMetaType type, ValueFormatter formatter)
{
    // Inserting under a type id that is already registered replaces that type's earlier formatter.
    Formatters().insert(type.id(), std::move(formatter));
}

QString StringFormat::format(
    const QString &format, const QVariant &arg0, const QVariant &arg1, const QVariant &arg2, const QVariant &arg3)
{
    // All four slots are always passed. An argument QML left out is an invalid QVariant, which,
    // short of a registered formatter, comes out as an empty string.
    return CompositeFormat::Format(format, { arg0, arg1, arg2, arg3 }, QLocale());
}

} // namespace Korvane::Kit
