#include "FileNames.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// Names longer than this many bytes (in UTF-8, as the file system stores them) are cut: most file
// systems allow 255, and ".part" or " (12)" must still fit.
constexpr qsizetype MaxNameBytes = 200;

// Whether a name is taken: by a file, a directory, or a link, even one that leads nowhere.
bool Taken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// `name` cut to at most `maxBytes` bytes of UTF-8 between two characters (a surrogate pair stays
// whole), keeping the last suffix when it is short: "long….tar" rather than "long…".
QString CutToBytes(const QString &name, qsizetype maxBytes)
{
    if (name.toUtf8().size() <= maxBytes) {
        return name;
    }
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    const qsizetype budget = maxBytes - suffix.toUtf8().size();
    qsizetype bytes = 0;
    qsizetype end = 0;
    const qsizetype stemEnd = name.size() - suffix.size();
    while (end < stemEnd) {
        const qsizetype width = name.at(end).isHighSurrogate() && end + 1 < stemEnd ? 2 : 1;
        const qsizetype size = name.mid(end, width).toUtf8().size();
        if (bytes + size > budget) {
            break;
        }
        bytes += size;
        end += width;
    }
    return name.left(end) + suffix;
}

// Whether Windows takes `name` for a device ("NUL", "com1.txt", "Con .tar.gz"): what comes before
// its first dot, spaces at its end aside, in any case, with any suffix.
bool IsWindowsDeviceName(const QString &name)
{
    QString base = name.left(name.indexOf(u'.'));
    while (base.endsWith(u' ')) {
        base.chop(1);
    }
    base = base.toUpper();
    if (base == u"CON"_s || base == u"PRN"_s || base == u"AUX"_s || base == u"NUL"_s || base == u"CONIN$"_s
        || base == u"CONOUT$"_s) {
        return true;
    }
    // COM0–COM9 and LPT0–LPT9, and with the superscript digits ¹ ² ³.
    return base.size() == 4 && (base.startsWith(u"COM"_s) || base.startsWith(u"LPT"_s))
        && (base.at(3).isDigit() || base.at(3) == QChar(0x00b9) || base.at(3) == QChar(0x00b2)
            || base.at(3) == QChar(0x00b3));
}
} // namespace

QString SafeFileName(const QUrl &url)
{
    // The decoded last segment: "%2F" must not smuggle a directory in.
    const QString path = url.path(QUrl::FullyDecoded);
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    name = name.mid(name.lastIndexOf(u'\\') + 1);

    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, name.at(i + 1));
            ++i;
            if (QChar::category(code) == QChar::Other_Format) {
                safe += u'_';
            } else {
                safe += c;
                safe += name.at(i);
            }
        } else if (c.isSurrogate() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || u"<>:\"|?*"_s.contains(c)) {
            // Unpaired halves of a surrogate pair too: no file system name can hold them.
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
    safe = CutToBytes(safe, MaxNameBytes);
    while (safe.endsWith(u'.') || safe.endsWith(u' ')) {
        safe.chop(1);
    }
    if (IsWindowsDeviceName(safe)) {
        // The same name on every system, and never a device on Windows.
        safe.prepend(u'_');
    }
    return safe.isEmpty() ? u"download"_s : safe;
}

QString UnusedFilePath(const QString &directory, const QString &name)
{
    const QDir dir(directory);
    QString candidate = dir.filePath(name);
    if (!Taken(candidate)) {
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
        if (!Taken(candidate)) {
            return candidate;
        }
    }
}

} // namespace Korvane::Client::Services::Update
