#pragma once

#include <QString>
#include <QStringList>

namespace Korvane::Kit {

// Font collections the program ships inside the executable, registered under a key.
//
// The application's default font takes the main family (the first file's) of every registered
// collection, in the order the collections were registered: the first collection's family is
// the primary family and the later ones are fallbacks for the characters it lacks
// (QFont::setFamilies).
class FontManager
{
public:
    // Registers every font file (resource paths; a file already registered is not loaded twice)
    // and adds the collection's families to the default font. Returns the families, or an empty
    // list when no file could be loaded.
    static QStringList AddFontCollection(const QString &key, const QStringList &fontFiles);

    // The families registered under `key`, its main family first.
    [[nodiscard]] static QStringList Families(const QString &key);
    // The font files registered under `key`.
    [[nodiscard]] static QStringList Files(const QString &key);
};

} // namespace Korvane::Kit
