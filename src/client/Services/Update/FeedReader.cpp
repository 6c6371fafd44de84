#include "FeedReader.h"

#include "DisplayText.h"
#include "NetworkFailure.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QTimer>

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
// A feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxFeedBytes = 1024 * 1024;

// The feed's bytes over the network; `url` becomes the URL after redirects.
std::optional<QByteArray> Fetch(QUrl &url, QString &reason, std::chrono::milliseconds timeout)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));

    QEventLoop loop;
    bool tooLarge = false;
    bool late = false;
    // The whole answer within `timeout`: the transfer timeout alone restarts with every byte.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        late = true;
        reply->abort();
    });
    deadline.start(timeout);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        if (reply->bytesAvailable() > MaxFeedBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    loop.exec();

    if (tooLarge) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
        return std::nullopt;
    }
    if (late || reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError) {
        reason = u"no complete answer within %1 s"_s.arg(std::chrono::duration<double>(timeout).count());
        return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reason = DescribeNetworkFailure(*reply);
        return std::nullopt;
    }
    url = reply->url();
    return reply->readAll();
}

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
    QByteArray bytes(MaxFeedBytes + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(handle, bytes.data() + size, DWORD(bytes.size() - size), &read, nullptr)) {
            reason = qt_error_string(int(::GetLastError()));
            return std::nullopt;
        }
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
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        reason = u"not a regular file"_s;
        return std::nullopt;
    }
    QByteArray bytes(MaxFeedBytes + 1, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < bytes.size()) {
        const ssize_t read = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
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
    if (bytes.size() > MaxFeedBytes) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
        return std::nullopt;
    }
    return bytes;
}
} // namespace

QUrl FeedUrl(const QString &location)
{
    const QUrl url(location, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (url.isValid() && (scheme == u"http"_s || scheme == u"https"_s || scheme == u"file"_s)) {
        return url;
    }
    return QUrl::fromLocalFile(QFileInfo(location).absoluteFilePath());
}

std::optional<UpdateFeed> ReadUpdateFeed(const QString &location, QString &error, std::chrono::milliseconds timeout)
{
    QUrl url = FeedUrl(location);
    QString reason;
    const std::optional<QByteArray> bytes = url.isLocalFile() ? ReadLocal(url, reason) : Fetch(url, reason, timeout);
    if (!bytes) {
        error = OneLine(u"cannot read the update feed %1: %2"_s.arg(location, reason));
        return std::nullopt;
    }
    std::optional<UpdateFeed> feed = UpdateFeed::Parse(*bytes, url, reason);
    if (!feed) {
        error = OneLine(u"the update feed %1 is malformed: %2"_s.arg(location, reason));
    }
    return feed;
}

} // namespace Korvane::Client::Services::Update
