#include "FileManager.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace Korvane::Client::Platform {

QString ContainingFolder(const QString &filePath)
{
    if (filePath.isEmpty()) {
        return {};
    }
    return QDir::toNativeSeparators(QFileInfo(filePath).absolutePath());
}

bool OpenContainingFolder(const QString &filePath)
{
    if (filePath.isEmpty()) {
        return false;
    }
    // A file URL made from the path, never pasted together: a name with '#', '?' or '%' in it
    // stays part of the path.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(filePath).absolutePath()));
}

} // namespace Korvane::Client::Platform
