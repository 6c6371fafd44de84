/*
 * Registers font files with the application font database, records the families each call yields
 * under its key in a process-wide table and, when there are any, sets them as the application
 * font's family list; Families reads that table back.
 */
#include "FontManager.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

namespace Kit {

namespace {
QHash<QString, QStringList> &Collections()
{
    static QHash<QString, QStringList> collections;
    return collections;
}
} // namespace

QStringList FontManager::AddFontCollection(const QString &key, const QStringList &fontFiles)
{
    QStringList families;
    for (const QString &file : fontFiles) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qWarning("Font file %ls could not be loaded", qUtf16Printable(file));
            continue;
        }
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (!families.contains(family)) {
                families.append(family);
            }
        }
    }
    // Stored even when empty, so a repeated key replaces its earlier list and Families then
    // returns nothing for it.
    Collections().insert(key, families);
    if (!families.isEmpty()) {
        QFont font = QGuiApplication::font();
        font.setFamilies(families);
        QGuiApplication::setFont(font);
    }
    return families;
}

QStringList FontManager::Families(const QString &key)
{
    return Collections().value(key);
}

} // namespace Kit
