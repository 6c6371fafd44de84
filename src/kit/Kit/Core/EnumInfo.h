#pragma once

#include <QMetaEnum>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <optional>
#include <utility>

namespace Korvane::Kit {

// Per-member information of enumeration types: member names come from Q_ENUM / Q_ENUM_NS, and
// optional description texts from a small table registered for the type.
class EnumInfo
{
public:
    // A member's description; std::nullopt for a member that carries a description whose text
    // is absent.
    using Description = std::optional<QString>;

    // Whether `value` holds a value of an enumeration type.
    [[nodiscard]] static bool IsEnumValue(const QVariant &value);

    // The standard text form of an enumeration value: the name of the member it equals, or its
    // number in decimal digits when it equals none. Null for a value that is not an enumeration's.
    [[nodiscard]] static QString NameOf(const QVariant &value);

    // The description registered for the member named `memberName` (exact, case-sensitive) of
    // `enumType`; std::nullopt when the member has none or its text is absent.
    [[nodiscard]] static Description DescriptionOf(QMetaType enumType, const QString &memberName);

    // Gives members of `E` their descriptions (replacing earlier ones of the type). Members not
    // listed have no description.
    template <typename E>
    static void SetDescriptions(std::initializer_list<std::pair<E, Description>> descriptions)
    {
        const QMetaEnum metaEnum = QMetaEnum::fromType<E>();
        QList<std::pair<QString, Description>> byName;
        for (const auto &[value, description] : descriptions) {
            byName.append({QString::fromLatin1(metaEnum.valueToKey(int(value))), description});
        }
        SetDescriptions(QMetaType::fromType<E>(), byName);
    }
    static void SetDescriptions(QMetaType enumType, const QList<std::pair<QString, Description>> &byMemberName);
};

} // namespace Korvane::Kit
