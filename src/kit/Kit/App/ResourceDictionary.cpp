/*
 * Keeps named resources in a hash whose entries hold either a value or a factory. TryGetResource
 * looks in the dictionary's own entries first, running a factory once and storing its value in its
 * place. On a miss it searches the merged dictionaries, newest first. find wraps that lookup for
 * QML and keeps any returned QObject in C++ ownership.
 */
#include "ResourceDictionary.h"

#include <QJSEngine>

namespace Korvane::Kit {

ResourceDictionary::ResourceDictionary(QObject *parent)
    : QObject(parent)
{
}

ResourceDictionary::~ResourceDictionary() = default;

void ResourceDictionary::Add(const QString &key, QVariant value)
{
    // Replaces an existing entry, a pending factory included.
    m_entries.insert(key, Entry(std::move(value)));
}

void ResourceDictionary::AddDeferred(const QString &key, Factory factory)
{
    // Checked only in debug builds.
    Q_ASSERT(factory);
    m_entries.insert(key, Entry(std::move(factory)));
}

bool ResourceDictionary::IsDeferred(const QString &key) const
{
    const auto it = m_entries.constFind(key);
    // False for a missing key and for an entry whose factory has already run.
    return it != m_entries.cend() && std::holds_alternative<Factory>(*it);
}

std::optional<QVariant> ResourceDictionary::TryGetResource(const QString &key)
{
    if (const auto it = m_entries.find(key); it != m_entries.end()) {
        if (auto *factory = std::get_if<Factory>(&*it)) {
            // Take the factory out first: it may add entries, which can move this one.
            const Factory make = std::move(*factory);
            QVariant value = make(*this);
            // Stored again by key rather than through `it`, which the factory's own insertions may
            // have invalidated.
            m_entries.insert(key, Entry(value));
            return value;
        }
        return std::get<QVariant>(*it);
    }
    // Reverse order: with merged dictionaries [A, B] both holding "accent", B's value wins. Each
    // merged dictionary also searches its own merged list.
    for (auto merged = m_merged.rbegin(); merged != m_merged.rend(); ++merged) {
        if (auto value = (*merged)->TryGetResource(key)) {
            return value;
        }
    }
    return std::nullopt;
}

QVariant ResourceDictionary::find(const QString &key)
{
    const auto value = TryGetResource(key);
    if (!value) {
        // An invalid QVariant, which QML sees as undefined.
        return {};
    }
    // Objects handed to QML stay the dictionary's, whoever else holds them.
    if (QObject *object = value->value<QObject *>()) {
        // Without this, a parentless QObject returned from a Q_INVOKABLE would get JavaScript
        // ownership and could be garbage-collected.
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    }
    return *value;
}

} // namespace Korvane::Kit
