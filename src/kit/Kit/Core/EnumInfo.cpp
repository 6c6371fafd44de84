/*
 * Names enumeration values and keeps a table of member descriptions for each enumeration type.
 * NameOf finds a value's key through Qt's meta-object system and falls back to the number.
 * SetDescriptions replaces a type's whole table, and DescriptionOf looks one up by type id and
 * member name.
 */
#include "EnumInfo.h"

#include <QHash>
#include <QMetaObject>

#include <limits>

namespace Korvane::Kit {

namespace {
using MemberTable = QHash<QString, EnumInfo::Description>;

QHash<int, MemberTable> &DescriptionTables()
{
    // A function-local static, built on the first call and shared by every lookup and
    // registration.
    static QHash<int, MemberTable> tables;
    return tables;
}

// The QMetaEnum of an enumeration type declared with Q_ENUM or Q_ENUM_NS; invalid otherwise.
QMetaEnum MetaEnumOf(QMetaType type)
{
    // Only an enumeration declared inside a meta-object's scope has one; any other yields an
    // invalid QMetaEnum.
    const QMetaObject *scope = type.metaObject();
    if (!scope) {
        return {};
    }
    QByteArrayView name(type.name());
    // indexOfEnumerator wants the bare name, so "Ns::Color" becomes "Color".
    if (const qsizetype separator = name.lastIndexOf("::"); separator >= 0) {
        name = name.sliced(separator + 2);
    }
    const int index = scope->indexOfEnumerator(name.toByteArray().constData());
    return index >= 0 ? scope->enumerator(index) : QMetaEnum();
}
} // namespace

bool EnumInfo::IsEnumValue(const QVariant &value)
{
    return value.metaType().flags().testFlag(QMetaType::IsEnumeration);
}

QString EnumInfo::NameOf(const QVariant &value)
{
    if (!IsEnumValue(value)) {
        return {};
    }
    // Read as 64 bits, so a value outside int's range can still be printed.
    const qint64 number = value.toLongLong();
    const QMetaEnum metaEnum = MetaEnumOf(value.metaType());
    // valueToKey takes an int, so a number out of range or without a key falls back to decimal.
    if (metaEnum.isValid() && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()) {
        if (const char *key = metaEnum.valueToKey(int(number))) {
            return QString::fromLatin1(key);
        }
    }
    return QString::number(number);
}

EnumInfo::Description EnumInfo::DescriptionOf(QMetaType enumType, const QString &memberName)
{
    const auto table = DescriptionTables().constFind(enumType.id());
    if (table == DescriptionTables().cend()) {
        return std::nullopt;
    }
    // An unknown member gives nullopt, the same as a member registered with no description.
    return table->value(memberName, std::nullopt);
}

void EnumInfo::SetDescriptions(QMetaType enumType, const QList<std::pair<QString, Description>> &byMemberName)
{
    MemberTable table;
    for (const auto &[name, description] : byMemberName) {
        // With duplicate names, the last pair wins.
        table.insert(name, description);
    }
    DescriptionTables().insert(enumType.id(), std::move(table));
}

} // namespace Korvane::Kit
