#pragma once

#include <Kit/Formats/ValueConverter.h>

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace Korvane::Kit {
class ConvertedProperty;
class ConvertedPropertyCache;
} // namespace Korvane::Kit

namespace Korvane::Client::Converters {

// Shows enumeration values as text: a member's description when it has one, otherwise its name.
// In QML it is the singleton `EnumConverter`.
class EnumConverter final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_MOC_INCLUDE(<Kit/Formats/ConvertedProperty.h>)

public:
    // The one-way converter: "" for a value that is not an enumeration's (an absent value, a plain
    // number); otherwise the member's description, or its name, or the number of a value that
    // names no member. Made when first used and shared.
    static const std::shared_ptr<const Kit::IValueConverter> ToDescription;

    // QML: the description of a value. Enumeration properties arrive in QML as plain numbers and
    // give "" here; pass those with `propertyDescription` instead.
    Q_INVOKABLE static QString toDescription(const QVariant &value);

    // QML: the description of an enumeration property of `object`, read with its real type.
    // The result's `value` follows the property, so this works in a binding:
    //     text: EnumConverter.propertyDescription(viewModel, "Status").value
    // A null object gives "".
    Q_INVOKABLE Korvane::Kit::ConvertedProperty *propertyDescription(QObject *object, const QString &propertyName);

    static EnumConverter *create(QQmlEngine *, QJSEngine *);
    ~EnumConverter() override;

private:
    EnumConverter();

    Kit::ConvertedPropertyCache *m_properties;
};

} // namespace Korvane::Client::Converters
