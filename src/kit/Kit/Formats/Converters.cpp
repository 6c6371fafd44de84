/*
 * Converters for QML bindings that compare values with enumeration members or with their type's
 * default. EnumToBooleanConverter::Matches holds the comparison rules. EnumToBooleanConverter
 * applies them to one value, and EnumToBooleanBinding applies them to a property it watches on a
 * source object. ComparisonConverter picks one of two results by whether a value differs from its
 * type's default. The anonymous helpers unwrap QJSValue arguments and reduce enumeration values
 * and whole numbers to a common qint64 so that the two can be compared.
 */
#include "Converters.h"

#include <QJSValue>
#include <QQmlInfo>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace Korvane::Kit {

namespace {

// QML hands some values over wrapped in a QJSValue.
QVariant Unwrapped(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>()) {
        return value.value<QJSValue>().toVariant();
    }
    return value;
}

bool IsAbsent(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

template <typename T> qint64 Read(const void *data)
{
    T value;
    // Copied bytewise, so the storage needs no alignment for T. Signed types sign-extend and
    // unsigned ones zero-extend into the result.
    std::memcpy(&value, data, sizeof value);
    return qint64(value);
}

// The member value of an enumeration value, whatever its underlying type.
std::optional<qint64> EnumValue(const QVariant &value)
{
    const QMetaType type = value.metaType();
    if (!type.flags().testFlag(QMetaType::IsEnumeration)) {
        return std::nullopt;
    }
    const bool isUnsigned = type.flags().testFlag(QMetaType::IsUnsignedEnumeration);
    const void *data = value.constData();
    // The byte size picks the read, which covers enumerations of any underlying integer type;
    // other sizes give no member value.
    switch (type.sizeOf()) {
    case 1:
        return isUnsigned ? Read<quint8>(data) : Read<qint8>(data);
    case 2:
        return isUnsigned ? Read<quint16>(data) : Read<qint16>(data);
    case 4:
        return isUnsigned ? Read<quint32>(data) : Read<qint32>(data);
    case 8:
        return Read<qint64>(data);
    default:
        return std::nullopt;
    }
}

// A plain number with no fractional part, as QML gives an enumeration member.
std::optional<qint64> WholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong number = value.toULongLong();
        // Numbers above the qint64 range cannot equal any member value read here, so they give
        // none.
        if (number > qulonglong(std::numeric_limits<qint64>::max())) {
            return std::nullopt;
        }
        return qint64(number);
    }
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // The bound sits just under 2^63, so the cast cannot overflow. For example, 2.0 gives 2,
        // while 2.5, NaN or infinity give nothing.
        if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) >= 9.2e18) {
            return std::nullopt;
        }
        return qint64(number);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QVariant DoNothing()
{
    // It has its own meta type, so IsDoNothing can tell it apart from any real result, an absent
    // one included.
    return QVariant::fromValue(DoNothingType{});
}

bool IsDoNothing(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<DoNothingType>();
}

// EnumToBooleanConverter

EnumToBooleanConverter::EnumToBooleanConverter(QObject *parent)
    : QObject(parent)
{
}

EnumToBooleanConverter::~EnumToBooleanConverter() = default;

bool EnumToBooleanConverter::Matches(const QVariant &value, const QVariant &parameter)
{
    const QVariant v = Unwrapped(value);
    const QVariant p = Unwrapped(parameter);
    const bool valueAbsent = IsAbsent(v);
    const bool parameterAbsent = IsAbsent(p);
    if (valueAbsent || parameterAbsent) {
        return valueAbsent && parameterAbsent;
    }
    const std::optional<qint64> valueMember = EnumValue(v);
    const std::optional<qint64> parameterMember = EnumValue(p);
    if (valueMember && parameterMember) {
        // Two enumerations match only when they share both type and member, so members of
        // different enumerations that hold the same number stay distinct.
        return v.metaType() == p.metaType() && *valueMember == *parameterMember;
    }
    if (valueMember) {
        // An enumeration is compared with a plain number, as QML passes members. A member holding
        // 2 matches 2 or 2.0 but not 2.5, whose empty optional never equals an engaged one.
        return WholeNumber(p) == valueMember;
    }
    if (parameterMember) {
        return WholeNumber(v) == parameterMember;
    }
    return v == p;
}

QVariant EnumToBooleanConverter::Convert(const QVariant &value, QMetaType, const QVariant &parameter,
                                         const QLocale &) const
{
    return Matches(value, parameter);
}

QVariant EnumToBooleanConverter::ConvertBack(const QVariant &value, QMetaType, const QVariant &parameter,
                                             const QLocale &) const
{
    const QVariant v = Unwrapped(value);
    // Only a checked state, a true bool, writes the parameter back. False or any other value gives
    // DoNothing, so clearing one choice writes no value.
    if (v.metaType() == QMetaType::fromType<bool>() && v.toBool()) {
        return parameter;
    }
    return DoNothing();
}

bool EnumToBooleanConverter::convert(const QVariant &value, const QVariant &parameter) const
{
    return Matches(value, parameter);
}

QVariant EnumToBooleanConverter::convertBack(const QVariant &value, const QVariant &parameter) const
{
    return ConvertBack(value, {}, parameter);
}

// EnumToBooleanBinding

EnumToBooleanBinding::EnumToBooleanBinding(QObject *parent)
    : QObject(parent)
{
}

EnumToBooleanBinding::~EnumToBooleanBinding() = default;

void EnumToBooleanBinding::SetSource(QObject *source)
{
    if (m_source == source) {
        return;
    }
    m_source = source;
    // While QML is still building the object its properties arrive in any order. Connecting waits
    // for componentComplete, so a property name is not looked up on a source that is not yet set.
    if (!m_building) {
        Connect();
        Update();
    }
    Q_EMIT sourceChanged();
}

void EnumToBooleanBinding::SetPropertyName(const QString &name)
{
    if (m_propertyName == name) {
        return;
    }
    m_propertyName = name;
    if (!m_building) {
        Connect();
        Update();
    }
    Q_EMIT propertyChanged();
}

void EnumToBooleanBinding::SetParameter(const QVariant &parameter)
{
    // The meta type counts too. An enumeration parameter matches only values of its own
    // enumeration, while a plain number of the same value matches any, so switching between the
    // two must update.
    if (m_parameter == parameter && m_parameter.metaType() == parameter.metaType()) {
        return;
    }
    m_parameter = parameter;
    if (!m_building) {
        // Only the parameter changed, so the existing connection stays and only the value is
        // recomputed.
        Update();
    }
    Q_EMIT parameterChanged();
}

void EnumToBooleanBinding::classBegin()
{
    m_building = true;
}

void EnumToBooleanBinding::componentComplete()
{
    m_building = false;
    Connect();
    Update();
}

void EnumToBooleanBinding::Connect()
{
    // Old connections are dropped and the property is cleared first, so an unset or unknown source
    // or name leaves Update reporting false.
    disconnect(m_notify);
    disconnect(m_destroyed);
    m_property = QMetaProperty();
    if (!m_source || m_propertyName.isEmpty()) {
        return;
    }
    const QMetaObject *metaObject = m_source->metaObject();
    const int index = metaObject->indexOfProperty(m_propertyName.toUtf8().constData());
    if (index < 0) {
        qmlWarning(this) << metaObject->className() << " has no property \"" << m_propertyName << '"';
        return;
    }
    m_property = metaObject->property(index);
    if (m_property.hasNotifySignal()) {
        const QMetaMethod update = staticMetaObject.method(staticMetaObject.indexOfSlot("Update()"));
        // Without a notify signal the value is read again only when the source, name or parameter
        // changes.
        m_notify = connect(m_source, m_property.notifySignal(), this, update);
    }
    m_destroyed = connect(m_source, &QObject::destroyed, this, [this] {
        // The destroyed object is dropped and the now-empty setup is redone, so the value falls to
        // false before sourceChanged is emitted.
        m_source = nullptr;
        Connect();
        Update();
        Q_EMIT sourceChanged();
    });
}

void EnumToBooleanBinding::Update()
{
    const bool value = m_source && m_property.isValid()
        && EnumToBooleanConverter::Matches(m_property.read(m_source), m_parameter);
    if (value != m_value) {
        m_value = value;
        Q_EMIT valueChanged();
    }
}

// ComparisonConverter

ComparisonConverter::ComparisonConverter(QObject *parent)
    : QObject(parent)
{
}

ComparisonConverter::ComparisonConverter(QVariant trueValue, QVariant falseValue, QObject *parent)
    : QObject(parent)
    , m_trueValue(std::move(trueValue))
    , m_falseValue(std::move(falseValue))
    , m_fixed(true)
{
}

ComparisonConverter::~ComparisonConverter() = default;

bool ComparisonConverter::AcceptsChange(const char *property)
{
    // Converters built with fixed values refuse later writes from QML with a warning and keep
    // their values.
    if (m_fixed) {
        qmlWarning(this) << "ComparisonConverter: " << property << " is fixed once the converter is made";
        return false;
    }
    return true;
}

void ComparisonConverter::SetTrueValue(const QVariant &value)
{
    if (!AcceptsChange("trueValue")) {
        return;
    }
    m_trueValue = Unwrapped(value);
    Q_EMIT trueValueChanged();
}

void ComparisonConverter::SetFalseValue(const QVariant &value)
{
    if (!AcceptsChange("falseValue")) {
        return;
    }
    m_falseValue = Unwrapped(value);
    Q_EMIT falseValueChanged();
}

bool ComparisonConverter::IsSet(const QVariant &value)
{
    const QVariant v = Unwrapped(value);
    if (IsAbsent(v)) {
        return false;
    }
    // Empty strings and containers, zeros, false and default-constructed values equal the
    // default value of their type. A type that cannot be compared counts as set.
    return !(v == QVariant(v.metaType()));
}

QVariant ComparisonConverter::Convert(const QVariant &value, QMetaType, const QVariant &, const QLocale &) const
{
    // For example, 0, "" and false give falseValue, "a" and 3 give trueValue, and an absent value
    // gives falseValue too.
    return IsSet(value) ? m_trueValue : m_falseValue;
}

QVariant ComparisonConverter::ConvertBack(const QVariant &, QMetaType, const QVariant &, const QLocale &) const
{
    throw NotImplementedError("ComparisonConverter converts one way only");
}

QVariant ComparisonConverter::convert(const QVariant &value) const
{
    return Convert(value);
}

} // namespace Korvane::Kit
