#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace Korvane::Kit {

// Named resources shared by the elements of an application: a key → value table with merged
// dictionaries behind it. An entry may be deferred: its value is made by a factory on the first
// lookup and then stored in place of the factory, so every later lookup returns the same value.
// A factory may parent the objects it makes to the dictionary, which then owns them.
//
// Lookup order: the dictionary's own entries, then the merged dictionaries from the last added
// to the first.
//
// QML: `Application.resources.find("key")` returns the value, or undefined.
class ResourceDictionary : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Resource dictionaries are made in C++")

public:
    using Factory = std::function<QVariant(ResourceDictionary &owner)>;

    explicit ResourceDictionary(QObject *parent = nullptr);
    ~ResourceDictionary() override;

    // Adds or replaces an entry.
    void Add(const QString &key, QVariant value);
    void AddDeferred(const QString &key, Factory factory);

    // The dictionary's own entries, deferred or not; merged dictionaries do not count.
    [[nodiscard]] bool ContainsKey(const QString &key) const { return m_entries.contains(key); }
    [[nodiscard]] qsizetype Count() const { return m_entries.size(); }
    // Whether the own entry `key` is still waiting for its first lookup.
    [[nodiscard]] bool IsDeferred(const QString &key) const;

    [[nodiscard]] std::vector<std::shared_ptr<ResourceDictionary>> &MergedDictionaries() { return m_merged; }

    // The value of `key` here or in a merged dictionary; nothing when no dictionary has it.
    [[nodiscard]] std::optional<QVariant> TryGetResource(const QString &key);

    Q_INVOKABLE QVariant find(const QString &key);

private:
    using Entry = std::variant<QVariant, Factory>;

    QHash<QString, Entry> m_entries;
    std::vector<std::shared_ptr<ResourceDictionary>> m_merged;
};

} // namespace Korvane::Kit
