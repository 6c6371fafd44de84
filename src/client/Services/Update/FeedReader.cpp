/*
 * Turns a feed location into a URL and reads the feed behind it: a network feed by waiting on a
 * FeedRequest in a local event loop, or a local regular file read directly. Either way the bytes,
 * or the reason there are none, go to FeedFromAnswer, which parses them or builds a one-line
 * error. FeedRequest in turn calls ReadUpdateFeed for local locations, so the two meet only on the
 * local branch, which never reaches the network and so ends the cycle.
 */
#include "FeedReader.h"

#include "DisplayText.h"
#include "FeedRequest.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#ifdef Q_OS_WIN
#include <QDir>

#include <qt_windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// A local feed: a regular file only (a device or a FIFO could give bytes without end, or none
// ever), read up to the bound.
std::optional<QByteArray> ReadLocal(const QUrl &url, QString &reason)
{
    const QString path = url.toLocalFile();
#ifdef Q_OS_WIN
    // The handle's own type, not the name's: a device (NUL, CON, COM1) or a named pipe opens like
    // a file. Opening a pipe never waits: a busy one fails at once.
    const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
        GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        reason = qt_error_string(int(::GetLastError()));
        return std::nullopt;
    }
    const auto closeFile = qScopeGuard([handle] { ::CloseHandle(handle); });
    BY_HANDLE_FILE_INFORMATION information {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        reason = u"not a regular file"_s;
        return std::nullopt;
    }
    // At most one byte more than the bound is read. A file of exactly MaxFeedBytes (1048576) fits;
    // at 1048577 bytes or more the buffer fills, the loop stops without reading the rest, and the
    // size check below rejects the file.
    QByteArray bytes(MaxFeedBytes + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(handle, bytes.data() + size, DWORD(bytes.size() - size), &read, nullptr)) {
            reason = qt_error_string(int(::GetLastError()));
            return std::nullopt;
        }
        // Only a read of zero bytes means end of file; a short read does not, so the loop goes on
        // until the buffer is full or the file ends.
        if (read == 0) {
            break;
        }
        size += read;
    }
    bytes.truncate(size);
#else
    // Non-blocking, so that opening a FIFO returns at once instead of waiting for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    // The type comes from the opened descriptor, so what is read is what was checked.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = u"not a regular file"_s;
        return std::nullopt;
    }
    QByteArray bytes(MaxFeedBytes + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
        // A read interrupted by a signal is retried instead of being reported as a failure.
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
            return std::nullopt;
        }
        if (read == 0) {
            break;
        }
        size += read;
    }
    bytes.truncate(size);
#endif
    // Both platforms arrive here with at most MaxFeedBytes + 1 bytes; the extra byte only shows
    // that the file is over the bound.
    if (bytes.size() > MaxFeedBytes) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
        return std::nullopt;
    }
    return bytes;
}
} // namespace

QUrl FeedUrl(const QString &location)
{
    // A location that does not parse strictly, or whose scheme is none of these three, becomes an
    // absolute path. A drive path such as C:/feed.json has a one-letter scheme and is taken as a
    // file; a relative name is resolved against the working directory.
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s || scheme == u"file"_s)) {
        return url;
    }
    return QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath());
}

std::optional<UpdateFeed> ReadUpdateFeed(const QString &location, QString &error, std::chrono::milliseconds timeout)
{
    const QUrl url = FeedUrl(location);
    if (!url.isLocalFile()) {
        // The window's request, waited for here.
        std::optional<UpdateFeed> feed;
        // The request answers through the event loop and never from its constructor, so quit()
        // runs only once exec() is running, and the wait ends.
        QEventLoop loop;
        const FeedRequest request(location, timeout, [&](std::optional<UpdateFeed> answer, const QString &reason) {
            feed = std::move(answer);
            error = reason;
            loop.quit();
        });
        loop.exec();
        return feed;
    }
    QString reason;
    const std::optional<QByteArray> bytes = ReadLocal(url, reason);
    return FeedFromAnswer(location, bytes, url, reason, error);
}

std::optional<UpdateFeed> FeedFromAnswer(const QString &location, const std::optional<QByteArray> &bytes,
    const QUrl &url, QString reason, QString &error)
{
    if (!bytes) {
        error = OneLine(u"cannot read the update feed %1: %2"_s.arg(location, reason));
        return std::nullopt;
    }
    // `reason` held the read's reason; here it is reused for the parser's, which counts only when
    // parsing fails.
    std::optional<UpdateFeed> feed = UpdateFeed::Parse(*bytes, url, reason);
    if (!feed) {
        error = OneLine(u"the update feed %1 is malformed: %2"_s.arg(location, reason));
    }
    return feed;
}

} // namespace Korvane::Client::Services::Update
