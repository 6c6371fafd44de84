#pragma once

#include "ValueConverter.h"

#include <QHash>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Korvane::Kit {

// One property of an object seen through a converter. The property is read on the C++ side,
// through its QMetaProperty, so the converter receives the value with its real type (QML would
// hand an enumeration over as a plain number). `value` follows the property's NOTIFY signal.
class ConvertedProperty final : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by a converter's property function")
    Q_PROPERTY(QVariant value READ Value NOTIFY valueChanged)

public:
    // With a null `source` the value is the converter's result for an absent value.
    ConvertedProperty(QObject *source, const QMetaProperty &property, const IValueConverter &converter,
                      QObject *parent = nullptr);
    ~ConvertedProperty() override;

    [[nodiscard]] QVariant Value() const { return m_value; }

Q_SIGNALS:
    void valueChanged();

private Q_SLOTS:
    void Update();

private:
    QPointer<QObject> m_source;
    QMetaProperty m_property;
    const IValueConverter &m_converter;
    QVariant m_value;
};

// Hands out one ConvertedProperty per object and property name for one converter, so that a QML
// binding can call a function and still re-evaluate when the property changes:
//     text: EnumConverter.propertyDescription(viewModel, "Status").value
// Each is made on first request and lives as long as its object. A null object gets a shared one
// that never changes, so the binding stays silent while its object is not there yet.
class ConvertedPropertyCache final : public QObject
{
    Q_OBJECT

public:
    explicit ConvertedPropertyCache(std::shared_ptr<const IValueConverter> converter, QObject *parent = nullptr);
    ~ConvertedPropertyCache() override;

    // A null object, or a property the object does not have (a programming error, reported as a
    // warning), gives the shared value-less entry.
    [[nodiscard]] ConvertedProperty *Get(QObject *source, const QString &propertyName);

private:
    struct Key {
        const QObject *source;
        QString propertyName;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &key, size_t seed = 0) { return qHashMulti(seed, key.source, key.propertyName); }
    };

    void Forget(const QObject *source);

    std::shared_ptr<const IValueConverter> m_converter;
    ConvertedProperty *m_empty = nullptr;
    QHash<Key, ConvertedProperty *> m_entries;
    QSet<const QObject *> m_watched;
};

} // namespace Korvane::Kit
