/*
 * Registers font files in named collections and keeps the application's default font in step. Each
 * registration loads its files through QFontDatabase, caching their ids so that a file is loaded
 * at most once. It then stores or replaces the collection by key and rebuilds the default font's
 * family list from all collections. This state lives in two function-local statics shared by every
 * call.
 */
#include "FontManager.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <algorithm>
#include <vector>

namespace Korvane::Kit {

namespace {

struct Collection
{
    QString key;
    QStringList files;
    QStringList families;
};

// In registration order.
std::vector<Collection> &Collections()
{
    static std::vector<Collection> collections;
    return collections;
}

// File → application font id, so that registering a collection again loads nothing new.
QHash<QString, int> &LoadedFiles()
{
    static QHash<QString, int> loaded;
    return loaded;
}

// The returned pointer points into the vector and stays valid only until another collection is
// added.
const Collection *FindCollection(const QString &key)
{
    for (const Collection &collection : Collections()) {
        if (collection.key == key) {
            return &collection;
        }
    }
    return nullptr;
}

void ApplyDefaultFont()
{
    // A collection's first family is its main one: the others are the extra names some files
    // carry for a single weight, such as "Inter Semi Bold" beside "Inter".
    QStringList families;
    for (const Collection &collection : Collections()) {
        // Collections registered as "ui" with families A and "A Bold", then "extra" with B, give
        // the default families A then B; a later collection whose main family is also A adds
        // nothing.
        if (!collection.families.isEmpty() && !families.contains(collection.families.first())) {
            families.append(collection.families.first());
        }
    }
    if (families.isEmpty()) {
        // With no loaded family, the current application font stays as it is.
        return;
    }
    QFont font = QGuiApplication::font();
    // The size and other attributes of the current application font are kept; only its families
    // change.
    font.setFamilies(families);
    QGuiApplication::setFont(font);
}

} // namespace

QStringList FontManager::AddFontCollection(const QString &key, const QStringList &fontFiles)
{
    QStringList families;
    for (const QString &file : fontFiles) {
        // A file that failed to load is not cached, so it is tried again on the next registration.
        int id = LoadedFiles().value(file, -1);
        if (id < 0) {
            id = QFontDatabase::addApplicationFont(file);
            if (id < 0) {
                qWarning("Font file %ls could not be loaded", qUtf16Printable(file));
                continue;
            }
            LoadedFiles().insert(file, id);
        }
        // Families merge across files without duplicates, in file order, so the first file's first
        // family leads.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }

    auto &collections = Collections();
    const auto existing = std::find_if(
        collections.begin(), collections.end(), [&key](const Collection &collection) { return collection.key == key; });
    if (existing != collections.end()) {
        // A key registered again keeps its place in the order, so its family keeps its rank as
        // primary or fallback.
        existing->files = fontFiles;
        existing->families = families;
    } else {
        collections.push_back({ key, fontFiles, families });
    }
    ApplyDefaultFont();
    return families;
}

QStringList FontManager::Families(const QString &key)
{
    const Collection *collection = FindCollection(key);
    return collection ? collection->families : QStringList();
}

QStringList FontManager::Files(const QString &key)
{
    const Collection *collection = FindCollection(key);
    return collection ? collection->files : QStringList();
}

} // namespace Korvane::Kit
