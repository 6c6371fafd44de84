#include "FileNames.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// Names longer than this are cut (most file systems allow 255 bytes).
constexpr qsizetype MaxNameLength = 200;
} // namespace

QString SafeFileName(const QUrl &url)
{
    // The decoded last segment: "%2F" must not smuggle a directory in.
    const QString path = url.path(QUrl::FullyDecoded);
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    name = name.mid(name.lastIndexOf(u'\\') + 1);

    QString safe;
    safe.reserve(name.size());
    for (const QChar c : std::as_const(name)) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format || u"<>:\"|?*"_s.contains(c)) {
            safe += u'_';
        } else {
            safe += c;
        }
    }
    // No hidden files, no "." or "..", and no name that ends in a dot or a space.
    while (safe.startsWith(u'.') || safe.startsWith(u' ')) {
        safe.remove(0, 1);
    }
    while (safe.endsWith(u'.') || safe.endsWith(u' ')) {
        safe.chop(1);
    }
    if (safe.size() > MaxNameLength) {
        safe = safe.left(MaxNameLength);
    }
    return safe.isEmpty() ? u"download"_s : safe;
}

QString UnusedFilePath(const QString &directory, const QString &name)
{
    const QDir dir(directory);
    QString candidate = dir.filePath(name);
    if (!QFileInfo::exists(candidate)) {
        return candidate;
    }
    // "korvane-1.0.tar.xz" gives "korvane-1.0 (2).tar.xz": the number goes before the last
    // suffix, or before ".tar.*".
    qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0 && name.left(dot).endsWith(u".tar"_s, Qt::CaseInsensitive)) {
        dot -= 4;
    }
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int number = 2;; ++number) {
        candidate = dir.filePath(u"%1 (%2)%3"_s.arg(stem).arg(number).arg(suffix));
        if (!QFileInfo::exists(candidate)) {
            return candidate;
        }
    }
}

} // namespace Korvane::Client::Services::Update
