#pragma once

#include <QString>
#include <QStringList>

namespace Kit {

// Font collections the program ships inside the executable, registered under a key.
class FontManager
{
public:
    // Registers every font file (resource paths) and makes the first family the application's
    // default font. Returns the family names, or an empty list when no file could be loaded.
    static QStringList AddFontCollection(const QString &key, const QStringList &fontFiles);

    // The families registered under `key`.
    [[nodiscard]] static QStringList Families(const QString &key);
};

} // namespace Kit
