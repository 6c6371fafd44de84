/*
 * Backs the QML singleton: Describe maps an enumeration value to its description, or else its
 * name; the shared ToDescription converter wraps Describe, toDescription applies it to a single
 * value, and propertyDescription hands out cached converted properties built on that same
 * converter.
 */
#include "EnumConverter.h"

#include <Kit/Formats/ConvertedProperty.h>
#include <Kit/Core/EnumInfo.h>

namespace Korvane::Client::Converters {

namespace {
QVariant Describe(const QVariant &value)
{
    // Anything that is not an enumeration value, such as a plain number, gives the empty string.
    if (!Kit::EnumInfo::IsEnumValue(value)) {
        return QString();
    }
    const QString name = Kit::EnumInfo::NameOf(value);
    if (const auto description = Kit::EnumInfo::DescriptionOf(value.metaType(), name)) {
        return *description;
    }
    return name;
}
} // namespace

const std::shared_ptr<const Kit::IValueConverter> EnumConverter::ToDescription =
    std::make_shared<Kit::FuncValueConverter>(Describe);

EnumConverter::EnumConverter()
    : m_properties(new Kit::ConvertedPropertyCache(ToDescription, this))
{
}

EnumConverter::~EnumConverter() = default;

EnumConverter *EnumConverter::create(QQmlEngine *, QJSEngine *)
{
    return new EnumConverter();
}

QString EnumConverter::toDescription(const QVariant &value)
{
    return ToDescription->Convert(value).toString();
}

Kit::ConvertedProperty *EnumConverter::propertyDescription(QObject *object, const QString &propertyName)
{
    return m_properties->Get(object, propertyName);
}

} // namespace Korvane::Client::Converters
