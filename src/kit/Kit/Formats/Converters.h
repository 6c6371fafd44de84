#pragma once

#include "ValueConverter.h"

#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

// What ConvertBack returns when the source is to stay as it is.
struct DoNothingType
{
    friend constexpr bool operator==(DoNothingType, DoNothingType) { return true; }
};
[[nodiscard]] QVariant DoNothing();
[[nodiscard]] bool IsDoNothing(const QVariant &value);

// Tells whether a value is a given enumeration member:
//   Convert(value, parameter): both present → true exactly when they are equal: the same
//     enumeration type and member value; a plain whole number on one side is taken as a member
//     of the other side's enumeration (QML hands enumeration values over as numbers). Values that
//     are not enumerations compare as QVariants. Both absent → true; only one absent → false.
//     "Absent" is an invalid or null QVariant (no value, null pointer).
//   ConvertBack(true, parameter) → parameter; anything else → DoNothing().
// In QML it is the type `EnumToBooleanConverter`, with `convert(value, parameter)` and
// `convertBack(value, parameter)`; to follow an enumeration property with its real type, use
// EnumToBooleanBinding.
class EnumToBooleanConverter : public QObject, public IValueConverter
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit EnumToBooleanConverter(QObject *parent = nullptr);
    ~EnumToBooleanConverter() override;

    [[nodiscard]] QVariant Convert(const QVariant &value, QMetaType targetType = {}, const QVariant &parameter = {},
                                   const QLocale &culture = {}) const override;
    [[nodiscard]] QVariant ConvertBack(const QVariant &value, QMetaType targetType = {},
                                       const QVariant &parameter = {}, const QLocale &culture = {}) const override;

    [[nodiscard]] static bool Matches(const QVariant &value, const QVariant &parameter);

    Q_INVOKABLE bool convert(const QVariant &value, const QVariant &parameter) const;
    Q_INVOKABLE QVariant convertBack(const QVariant &value, const QVariant &parameter) const;
};

// A property of an object through the EnumToBooleanConverter, for QML bindings:
//     EnumToBooleanBinding {
//         id: downloading
//         source: viewModel; property: "Status"; parameter: DownloadStatus.Downloading
//     }
//     checked: downloading.value
// The property is read through its QMetaProperty, so the converter sees its enumeration type,
// and `value` follows the property's NOTIFY signal. While `source` is null (or goes away)
// `value` is false. A property the source does not have is reported as a QML warning.
class EnumToBooleanBinding : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject *source READ Source WRITE SetSource NOTIFY sourceChanged)
    Q_PROPERTY(QString property READ PropertyName WRITE SetPropertyName NOTIFY propertyChanged)
    Q_PROPERTY(QVariant parameter READ Parameter WRITE SetParameter NOTIFY parameterChanged)
    Q_PROPERTY(bool value READ Value NOTIFY valueChanged)

public:
    explicit EnumToBooleanBinding(QObject *parent = nullptr);
    ~EnumToBooleanBinding() override;

    [[nodiscard]] QObject *Source() const { return m_source; }
    void SetSource(QObject *source);
    [[nodiscard]] QString PropertyName() const { return m_propertyName; }
    void SetPropertyName(const QString &name);
    [[nodiscard]] QVariant Parameter() const { return m_parameter; }
    void SetParameter(const QVariant &parameter);
    [[nodiscard]] bool Value() const { return m_value; }

    void classBegin() override;
    void componentComplete() override;

Q_SIGNALS:
    void sourceChanged();
    void propertyChanged();
    void parameterChanged();
    void valueChanged();

private Q_SLOTS:
    void Update();

private:
    void Connect();

    QPointer<QObject> m_source;
    QString m_propertyName;
    QVariant m_parameter;
    QMetaProperty m_property;
    QMetaObject::Connection m_notify;
    QMetaObject::Connection m_destroyed;
    bool m_value = false;
    // Between classBegin and componentComplete, while QML sets the properties.
    bool m_building = false;
};

// Turns a value into one of two fixed results: `trueValue` when the value is set, `falseValue`
// otherwise. "Set" means present (valid, not a null pointer), not empty (strings, lists, maps)
// and not the default value of its type (0, false, a default-constructed value). The results
// are fixed when the converter is made: in QML, what is given in its declaration; later writes
// are ignored (and reported).
//     ComparisonConverter { id: rightMargin; trueValue: 20; falseValue: 0 }
//     anchors.rightMargin: rightMargin.convert(titleBar.hasCaptionButtons)
// ConvertBack throws NotImplementedError.
class ComparisonConverter : public QObject, public IValueConverter, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariant trueValue READ TrueValue WRITE SetTrueValue NOTIFY trueValueChanged)
    Q_PROPERTY(QVariant falseValue READ FalseValue WRITE SetFalseValue NOTIFY falseValueChanged)

public:
    explicit ComparisonConverter(QObject *parent = nullptr);
    ComparisonConverter(QVariant trueValue, QVariant falseValue, QObject *parent = nullptr);
    ~ComparisonConverter() override;

    [[nodiscard]] QVariant TrueValue() const { return m_trueValue; }
    void SetTrueValue(const QVariant &value);
    [[nodiscard]] QVariant FalseValue() const { return m_falseValue; }
    void SetFalseValue(const QVariant &value);

    [[nodiscard]] static bool IsSet(const QVariant &value);

    [[nodiscard]] QVariant Convert(const QVariant &value, QMetaType targetType = {}, const QVariant &parameter = {},
                                   const QLocale &culture = {}) const override;
    [[nodiscard]] QVariant ConvertBack(const QVariant &value, QMetaType targetType = {},
                                       const QVariant &parameter = {}, const QLocale &culture = {}) const override;

    Q_INVOKABLE QVariant convert(const QVariant &value) const;

    void classBegin() override {}
    void componentComplete() override { m_fixed = true; }

Q_SIGNALS:
    void trueValueChanged();
    void falseValueChanged();

private:
    [[nodiscard]] bool AcceptsChange(const char *property);

    QVariant m_trueValue;
    QVariant m_falseValue;
    bool m_fixed = false;
};

} // namespace Korvane::Kit

Q_DECLARE_METATYPE(Korvane::Kit::DoNothingType)
