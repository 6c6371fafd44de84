#pragma once

#include <QObject>
#include <QString>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

#include <initializer_list>
#include <span>
#include <vector>

namespace Korvane::Kit {

// What a property notification carries: the name of the property. Programs build one per
// property name and kind, once, and share it (see NewSharedEventArgsTable).
class PropertyEventArgs
{
    Q_GADGET
    Q_PROPERTY(QString propertyName READ PropertyName CONSTANT)

public:
    explicit PropertyEventArgs(QString propertyName)
        : m_propertyName(std::move(propertyName))
    {
    }
    [[nodiscard]] const QString &PropertyName() const { return m_propertyName; }

private:
    QString m_propertyName;
};

// The argument of a *changing* notification: the property about to change. A type of its own,
// so that a changing argument is never passed where a changed one is due.
class PropertyChangingEventArgs : public PropertyEventArgs
{
    Q_GADGET

public:
    using PropertyEventArgs::PropertyEventArgs;
};

// The argument of a *changed* notification: the property that has changed.
class PropertyChangedEventArgs : public PropertyEventArgs
{
    Q_GADGET

public:
    using PropertyEventArgs::PropertyEventArgs;
};

// Both shared arguments of one property.
struct PropertyNotification {
    const PropertyChangingEventArgs &changing;
    const PropertyChangedEventArgs &changed;
};

// A table of argument objects, one per name in `names`' order, made for a program's function-local
// static on its first use and never freed, so that raising a notification allocates nothing and
// stays valid while the process shuts down.
template <typename Args>
[[nodiscard]] const std::vector<Args> &NewSharedEventArgsTable(std::span<const QStringView> names)
{
    auto *table = new std::vector<Args>();
    table->reserve(names.size());
    for (const QStringView name : names) {
        table->emplace_back(name.toString());
    }
    return *table;
}

// The base of observable objects: models and view models. It raises *changing* before a property
// takes a new value and *changed* after, each with the sender and the property's name. Every
// setter follows one protocol (SetProperty) and then raises the property's own Qt NOTIFY signal,
// which QML bindings follow.
class ObservableObject : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QObject::QObject;
    ~ObservableObject() override;

Q_SIGNALS:
    void propertyChanging(Kit::ObservableObject *sender, const Kit::PropertyChangingEventArgs &args);
    void propertyChanged(Kit::ObservableObject *sender, const Kit::PropertyChangedEventArgs &args);

protected:
    void OnPropertyChanging(const PropertyChangingEventArgs &args) { Q_EMIT propertyChanging(this, args); }
    void OnPropertyChanged(const PropertyChangedEventArgs &args) { Q_EMIT propertyChanged(this, args); }

    // Does nothing and returns false when `equal(field, value)`. Otherwise raises *changing* for
    // each of `properties` (the property, then the properties computed from it), stores `value`,
    // raises *changed* in the same order and returns true.
    template <typename T, typename Equal>
    bool SetProperty(T &field, T value, Equal equal, std::initializer_list<PropertyNotification> properties)
    {
        if (equal(field, value)) {
            return false;
        }
        for (const PropertyNotification &property : properties) {
            OnPropertyChanging(property.changing);
        }
        field = std::move(value);
        for (const PropertyNotification &property : properties) {
            OnPropertyChanged(property.changed);
        }
        return true;
    }
};

} // namespace Korvane::Kit
