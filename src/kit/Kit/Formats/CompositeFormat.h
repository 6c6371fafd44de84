#pragma once

#include <QLocale>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace Korvane::Kit {

// Composite string formats: literal text with "{index[:format]}" items ("{{" and "}}" are
// literal braces), applied with a locale. The formats the views use:
//   numbers     "F2" fixed-point with two decimals, "N2" the same with group separators,
//               "0" / "0.00" custom digit patterns; midpoints round away from zero;
//   time spans  custom patterns of d, h/hh, m/mm, s/ss with "\:" or 'quoted' literals, once
//               RegisterTimeSpanFormatter has run (see TimeSpanFormat.h).
// Without a format a number takes its shortest round-trip form, anything else its text form.
// Numbers use the locale's digits and separators; in a right-to-left locale each item is set
// off with Unicode isolates (U+2068 … U+2069), so that the numbers of one text keep their order.
class CompositeFormat
{
public:
    // Turns one value into text with a format item's format string; empty when it does not apply.
    using ValueFormatter = std::function<QString(const QVariant &value, QStringView format, const QLocale &locale)>;

    [[nodiscard]] static QString Format(QStringView format, const QVariantList &args, const QLocale &locale = {});

    [[nodiscard]] static QString FormatNumber(double value, QStringView format, const QLocale &locale);

    // Lets a value type (e.g. a time span) format itself; one formatter per meta type.
    static void RegisterFormatter(QMetaType type, ValueFormatter formatter);
};

// QML face of CompositeFormat, using the current default locale:
//     text: StringFormat.format("Speed：{0:F2} MB/s", vm.Statistics.Speed)
class StringFormat : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE static QString format(const QString &format, const QVariant &arg0 = {}, const QVariant &arg1 = {},
        const QVariant &arg2 = {}, const QVariant &arg3 = {});
};

} // namespace Korvane::Kit
