/*
 * Keeps converted copies of object properties. Each ConvertedProperty reads its property through
 * the meta-object, runs the value through a converter it only references, and repeats this when
 * the property's notify signal fires. ConvertedPropertyCache creates one such child per object and
 * property name, and keeps the converter alive through the shared pointer it holds. It drops an
 * object's entries once that object is destroyed.
 */
#include "ConvertedProperty.h"

#include <QJSEngine>

namespace Korvane::Kit {

ConvertedProperty::ConvertedProperty(QObject *source, const QMetaProperty &property, const IValueConverter &converter,
                                     QObject *parent)
    : QObject(parent)
    , m_source(source)
    , m_property(property)
    , m_converter(converter)
{
    if (source && property.hasNotifySignal()) {
        const int update = staticMetaObject.indexOfSlot("Update()");
        // The connection goes by meta-method because the notify signal is known only at run time;
        // a property without one keeps its first converted value.
        connect(source, property.notifySignal(), this, staticMetaObject.method(update));
    }
    m_value = m_converter.Convert(m_source ? m_property.read(m_source) : QVariant());
}

ConvertedProperty::~ConvertedProperty() = default;

void ConvertedProperty::Update()
{
    QVariant value = m_converter.Convert(m_source ? m_property.read(m_source) : QVariant());
    if (value != m_value) {
        m_value = std::move(value);
        Q_EMIT valueChanged();
    }
}

ConvertedPropertyCache::ConvertedPropertyCache(std::shared_ptr<const IValueConverter> converter, QObject *parent)
    : QObject(parent)
    , m_converter(std::move(converter))
    , m_empty(new ConvertedProperty(nullptr, QMetaProperty(), *m_converter, this))
{
    // C++ ownership keeps the QML engine from collecting an object this cache still hands out.
    QJSEngine::setObjectOwnership(m_empty, QJSEngine::CppOwnership);
}

ConvertedPropertyCache::~ConvertedPropertyCache() = default;

ConvertedProperty *ConvertedPropertyCache::Get(QObject *source, const QString &propertyName)
{
    if (!source) {
        return m_empty;
    }
    const Key key{source, propertyName};
    if (ConvertedProperty *existing = m_entries.value(key)) {
        return existing;
    }
    const QMetaObject *metaObject = source->metaObject();
    const int index = metaObject->indexOfProperty(propertyName.toUtf8().constData());
    // Nothing is cached for an unknown name, so every such call warns again.
    if (index < 0) {
        qWarning("%s has no property \"%ls\" to convert", metaObject->className(), qUtf16Printable(propertyName));
        return m_empty;
    }
    // Only the first entry for an object connects to destroyed, so Forget runs once per object.
    if (!m_watched.contains(source)) {
        // The entries of an object go with it.
        m_watched.insert(source);
        connect(source, &QObject::destroyed, this, [this, source] { Forget(source); });
    }
    auto *entry = new ConvertedProperty(source, metaObject->property(index), *m_converter, this);
    QJSEngine::setObjectOwnership(entry, QJSEngine::CppOwnership);
    m_entries.insert(key, entry);
    return entry;
}

void ConvertedPropertyCache::Forget(const QObject *source)
{
    m_watched.remove(source);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it.key().source == source) {
            // Later, so that bindings still holding it can let go first.
            it.value()->deleteLater();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace Korvane::Kit
