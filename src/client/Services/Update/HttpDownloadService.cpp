#include "HttpDownloadService.h"

#include "ContentRange.h"
#include "DisplayText.h"
#include "FileNames.h"
#include "Models/DownloadStatistics.h"
#include "NetworkFailure.h"
#include "SignatureCheck.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <optional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
constexpr qint64 ReadChunkBytes = 256 * 1024;
// What Qt may buffer ahead of us: the file is streamed, never held. Qt's HTTP thread stops reading
// the socket while this much waits for us, and this thread reads it out on every readyRead, so a
// small buffer keeps up: over the loopback interface 1 MiB matched 6 MiB's throughput (about
// 1 GiB/s) with a third of the memory (see the download benchmark).
constexpr qint64 ReplyBufferBytes = 1024 * 1024;
// What one event handles at most, of the reply or of the check, so the window's tick keeps its second.
constexpr qint64 BytesPerEvent = 4 * 1024 * 1024;
// The bytes fetched for one Start may reach twice the file's size (a server that ignores ranges
// sends it whole again), and this much besides, before the download is given up.
constexpr qint64 FetchSlackBytes = 1024 * 1024;

bool IsConnectionLoss(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// An HTTP-date: "Sun, 06 Nov 1994 08:49:37 GMT".
QByteArray HttpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), u"ddd, dd MMM yyyy hh:mm:ss 'GMT'"_s).toLatin1();
}
} // namespace

HttpDownloadService::HttpDownloadService(DownloadSettings settings, std::unique_ptr<SignatureCheck> signatureCheck)
    : m_settings(std::move(settings))
    , m_signatureCheck(std::move(signatureCheck))
    , m_tickTimer(Kit::CreateDispatcherTimer())
{
    Figures().SetVersion(m_settings.feed.version);
    Figures().SetTotalBytesToReceive(m_settings.feed.size);

    m_fileName = SafeFileName(m_settings.feed.fileUrl);
    m_partial = std::make_unique<PartialFile>(m_settings.outputDirectory, m_fileName);
    m_partialPath = m_partial->Path();
    m_writer = std::make_unique<DownloadWriter>(*m_partial, m_signatureCheck.get(), [this] { OnWriterWake(); });
    SetInitialState(DownloadStatus::NotStarted,
        OneLine(u"%1 goes to %2"_s.arg(m_fileName, QDir::toNativeSeparators(m_settings.outputDirectory))));
    // A partial file that another run left shows what Start will resume from. Only its size is
    // looked at now (without following a link); Start opens it with every check.
    if (const QFileInfo part(m_partialPath); part.exists() && !part.isSymLink() && part.isFile() && part.size() > 0
        && part.size() <= m_settings.feed.size) {
        m_received = part.size();
        SetInitialState(DownloadStatus::Paused,
            OneLine(u"Paused; %1 is kept for later"_s.arg(QDir::toNativeSeparators(m_partialPath))));
        SetFigures(m_received, 0);
    }

    m_tickTimer->SetInterval(Kit::TimeSpan::FromSeconds(1));
    m_tick = m_tickTimer->Tick().Subscribe([this] { OnTick(); });
    m_stallTimer.setSingleShot(true);
    QObject::connect(&m_stallTimer, &QTimer::timeout, [this] { OnStallCheck(); });
    QObject::connect(&m_rateTimer, &QTimer::timeout, [this] { OnRateCheck(); });
    m_retryTimer.setSingleShot(true);
    QObject::connect(&m_retryTimer, &QTimer::timeout, [this] { SendRequest(); });
    m_clock.start();
}

HttpDownloadService::~HttpDownloadService()
{
    // No signal of the network runs now: it goes at once, with its replies and connections.
    DropReply();
    m_network.reset();
    Halt();
}

void HttpDownloadService::Start()
{
    if (Status() == DownloadStatus::Downloading) {
        Pause();
        return;
    }
    if (Status() != DownloadStatus::NotStarted && Status() != DownloadStatus::Paused) {
        return;
    }
    // Subscribers run inside the events raised here and may stop, pause or restart the download
    // before it is under way; then theirs is the last word (a restart has done all of this itself).
    const quint64 started = StatusChanges() + 1;
    const auto overtaken = [this, started] { return StatusChanges() != started; };
    ChangeStatus(DownloadStatus::Downloading);
    if (overtaken()) {
        return;
    }
    SetPlainMessage(u"Downloading %1"_s.arg(m_settings.feed.fileUrl.toDisplayString()));
    if (overtaken()) {
        return;
    }
    if (m_signatureCheck) {
        // Known before a byte is fetched.
        const UpdateFeed &feed = m_settings.feed;
        if (feed.signature.isEmpty()) {
            Fail(u"the feed carries no signature, and one is required"_s, Partial::Keep);
            return;
        }
        if (feed.feedSignature.isEmpty()) {
            Fail(u"the feed carries no signature of its version and file (\"feedSignature\"), and one is required"_s,
                Partial::Keep);
            return;
        }
        if (!m_signatureCheck->VerifyMessage(feed.CanonicalForm(), feed.feedSignature)) {
            Fail(u"the feed's signature of its version and file does not match: it may offer an old or another file "
                 "as version %1"_s.arg(feed.version),
                Partial::Keep);
            return;
        }
    }
    if (const QString present = PresentFinalFile(); !present.isEmpty()) {
        // Already downloaded, by an earlier run: nothing is fetched.
        m_received = m_settings.feed.size;
        SetFigures(m_received, 0);
        RaiseProgressChanged();
        if (overtaken()) {
            return;
        }
        m_savedPath = QDir::toNativeSeparators(present);
        ChangeStatus(DownloadStatus::Completed);
        SetPlainMessage(u"Saved to %1"_s.arg(m_savedPath));
        RaiseDownloadCompleted();
        return;
    }
    if (!OpenPartialFile()) {
        return;
    }
    m_rate.Reset(Now(), m_received);
    SetFigures(m_received, 0);
    RaiseProgressChanged();
    if (overtaken()) {
        return;
    }
    m_retriesUsed = 0;
    m_attempts = 0;
    m_highWater = m_received;
    m_fetched = 0;
    m_fetchedAtRateCheck = 0;
    m_tickTimer->Start();
    m_rateTimer.start(m_settings.rateWindow);
    m_writer->Begin(m_received);
    if (m_received == m_settings.feed.size) {
        Finish();
    } else {
        SendRequest();
    }
}

void HttpDownloadService::Pause()
{
    if (Status() != DownloadStatus::Downloading) {
        return;
    }
    // The partial file stays open and locked: it is still this download's.
    Halt(Handle::KeepOpen);
    ChangeStatus(DownloadStatus::Paused);
    SetPlainMessage(u"Paused; %1 is kept for later"_s.arg(QDir::toNativeSeparators(m_partialPath)));
    SetFigures(m_received, 0);
    RaiseProgressChanged();
}

void HttpDownloadService::Stop()
{
    if (Status() == DownloadStatus::Failed && m_failedWithIntactBytes) {
        // Restart after a failure that left intact bytes (a lost connection, a stall, a server's
        // error): they stay, and Start resumes them by range, If-Range guarding against a file
        // that changed meanwhile.
        m_failedWithIntactBytes = false;
        ChangeStatus(DownloadStatus::Paused);
        SetPlainMessage(u"Paused; %1 is kept for later"_s.arg(QDir::toNativeSeparators(m_partialPath)));
        SetFigures(m_received, 0);
        RaiseProgressChanged();
        return;
    }
    Halt(Handle::KeepOpen);
    m_partial->Remove();
    m_knownBytes = -1;
    m_received = 0;
    m_validator.clear();
    m_lastModified = {};
    ChangeStatus(DownloadStatus::NotStarted);
    SetPlainMessage(u"%1 goes to %2"_s.arg(m_fileName, QDir::toNativeSeparators(m_settings.outputDirectory)));
    ResetFigures();
}

QString HttpDownloadService::PresentFinalFile()
{
    const UpdateFeed &feed = m_settings.feed;
    const QString path = QDir(m_settings.outputDirectory).filePath(m_fileName);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != feed.size) {
        return {};
    }
    QFile file;
#ifdef Q_OS_WIN
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
#else
    // Without following a link, and without waiting on what is no regular file after all.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != feed.size
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
#endif
    Sha256 hash;
    if (m_signatureCheck) {
        m_signatureCheck->Reset();
    }
    QByteArray buffer(ReadChunkBytes, Qt::Uninitialized);
    qint64 total = 0;
    while (total <= feed.size) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read <= 0) {
            break;
        }
        const QByteArrayView chunk(buffer.constData(), read);
        hash.AddData(chunk);
        if (m_signatureCheck) {
            m_signatureCheck->AddData(chunk);
        }
        total += read;
    }
    const bool valid = total == feed.size && hash.Result() == feed.sha256
        && (!m_signatureCheck || m_signatureCheck->Verify(feed.signature));
    if (m_signatureCheck) {
        m_signatureCheck->Reset();
    }
    return valid ? path : QString();
}

bool HttpDownloadService::OpenPartialFile()
{
    QString error;
    if (!m_partial->Open(error)) {
        Fail(error, Partial::Keep);
        return false;
    }
    qint64 size = m_partial->Size();
    if (size > m_settings.feed.size) {
        if (!m_partial->Truncate(0, error)) {
            Fail(error, Partial::Keep);
            return false;
        }
        size = 0;
    }
    if (size != m_knownBytes) {
        // Bytes from another run (or changed since). The partial file's time is the server's
        // Last-Modified of its bytes (Halt() sets it), so it serves as If-Range: a file changed on
        // the server, or a partial file of unknown origin, comes whole. Whatever the bytes are,
        // the file is checked whole once complete.
        m_lastModified = size > 0 ? m_partial->ModificationTime() : QDateTime();
        m_validator = size > 0 ? HttpDate(m_lastModified) : QByteArray();
        m_knownBytes = size;
    }
    m_received = size;
    return true;
}

void HttpDownloadService::SendRequest()
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    if (++m_attempts > m_settings.maxAttempts) {
        Fail(u"the server did not deliver the file in %1 requests"_s.arg(m_settings.maxAttempts), Partial::Keep);
        return;
    }
    QNetworkRequest request(m_settings.feed.fileUrl);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // HTTP/1.1 only: Qt 6.4 ignores the read buffer's size over HTTP/2 and would buffer as much
    // of the file as the server sends, however slowly it is written.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The bytes as stored: Qt would otherwise ask for gzip and inflate it, and ranges would count
    // compressed bytes.
    request.setRawHeader("Accept-Encoding", "identity");
    if (m_received > 0) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received) + '-');
        if (!m_validator.isEmpty()) {
            request.setRawHeader("If-Range", m_validator);
        }
    }
    m_requestOffset = m_received;
    m_headersChecked = false;
    const quint64 serial = ++m_requestSerial;

    m_reply = m_network->get(request);
    m_reply->setReadBufferSize(ReplyBufferBytes);
    QObject::connect(m_reply, &QNetworkReply::readyRead, m_reply, [this, serial] {
        if (serial == m_requestSerial) {
            OnReadyRead();
        }
    });
    QObject::connect(m_reply, &QNetworkReply::finished, m_reply, [this, serial] {
        if (serial == m_requestSerial) {
            OnFinished();
        }
    });
    m_lastDataAt = Now();
    m_stallTimer.start(m_settings.stallTimeout);
}

bool HttpDownloadService::CheckResponseHeaders()
{
    m_headersChecked = true;
    const qint64 total = m_settings.feed.size;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        const auto range = ContentRange::Parse(m_reply->rawHeader("Content-Range"));
        if (!range || range->first != m_requestOffset) {
            Fail(u"the server answered a range that was not asked for"_s, Partial::Keep);
            return false;
        }
        if (range->total >= 0 && range->total != total) {
            Fail(u"the server's file has %1 bytes, the feed says %2"_s.arg(range->total).arg(total), Partial::Delete);
            return false;
        }
    } else if (status == 200) {
        if (m_requestOffset > 0) {
            // The whole file: the server ignores ranges, or the file changed since the partial
            // file's bytes came. Either way those bytes go.
            QString error;
            m_writer->Stop(DownloadWriter::Pending::Drop);
            if (!m_partial->Truncate(0, error)) {
                Fail(error, Partial::Keep);
                return false;
            }
            m_writer->Begin(0);
            m_received = 0;
            m_knownBytes = 0;
            m_requestOffset = 0;
            m_rate.Reset(Now(), 0);
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() != total) {
            Fail(u"the server's file has %1 bytes, the feed says %2"_s.arg(length.toLongLong()).arg(total),
                Partial::Delete);
            return false;
        }
    } else {
        Fail(u"the server answered %1 for %2"_s.arg(DescribeHttpStatus(*m_reply), m_reply->url().toDisplayString()),
            Partial::Keep);
        return false;
    }
    m_lastModified = m_reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    const QByteArray etag = m_reply->rawHeader("ETag");
    // If-Range takes a strong validator only: a weak ETag cannot promise the same bytes.
    m_validator = !etag.isEmpty() && !etag.startsWith("W/") ? etag : m_reply->rawHeader("Last-Modified");
    return true;
}

bool HttpDownloadService::OnReadyRead()
{
    if (!m_headersChecked && !CheckResponseHeaders()) {
        return true;
    }
    const qint64 total = m_settings.feed.size;
    const qint64 before = m_received;
    while (m_reply->bytesAvailable() > 0 && m_received - before < BytesPerEvent) {
        char *buffer = m_writer->Acquire();
        if (!buffer) {
            // The disk is behind: the reply waits (and Qt stops reading the socket once its own
            // buffer is full) until the writer has a buffer free again.
            m_waitingForBuffer = m_writer->Status() == DownloadWriter::State::Running;
            break;
        }
        const qint64 read = m_reply->read(buffer, DownloadWriter::BufferBytes);
        if (read <= 0) {
            m_writer->Submit(buffer, 0);
            break;
        }
        if (m_received + read > total) {
            m_writer->Submit(buffer, 0);
            Fail(u"the server sent more than the %1 bytes the feed names"_s.arg(total), Partial::Delete);
            return true;
        }
        m_fetched += read;
        if (m_fetched > 2 * total + FetchSlackBytes) {
            m_writer->Submit(buffer, 0);
            Fail(u"the server sent %1 bytes without completing the file of %2; giving up"_s.arg(m_fetched).arg(total),
                Partial::Keep);
            return true;
        }
        m_writer->Submit(buffer, read);
        m_received += read;
        m_knownBytes = m_received;
    }
    const bool drained = m_reply->bytesAvailable() <= 0;
    if (!drained && !m_waitingForBuffer && m_received - before >= BytesPerEvent) {
        // The rest on the next turn of the event loop, after whatever else waits (the tick).
        const quint64 serial = m_requestSerial;
        QMetaObject::invokeMethod(
            m_reply,
            [this, serial] {
                if (serial == m_requestSerial && m_reply && m_reply->isRunning()) {
                    OnReadyRead();
                }
            },
            Qt::QueuedConnection);
    }
    if (m_received == before) {
        return drained;
    }
    m_lastDataAt = Now();
    if (m_received > m_highWater) {
        // Further than ever: the connection has earned a fresh set of retries.
        m_highWater = m_received;
        m_retriesUsed = 0;
    }
    if (m_retrying) {
        m_retrying = false;
        SetPlainMessage(u"Downloading %1"_s.arg(m_settings.feed.fileUrl.toDisplayString()));
    }
    return drained;
}

void HttpDownloadService::OnFinished()
{
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool hasResponse = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (hasResponse && (error == QNetworkReply::NoError || IsConnectionLoss(error))) {
        // The last bytes, or the verdict on the headers of an empty body; a bounded piece per event.
        const bool drained = OnReadyRead();
        if (Status() != DownloadStatus::Downloading) {
            return;
        }
        if (!drained && m_waitingForBuffer) {
            m_finishWaits = true;
            return;
        }
        if (!drained) {
            const quint64 serial = m_requestSerial;
            QMetaObject::invokeMethod(
                m_reply,
                [this, serial] {
                    if (serial == m_requestSerial) {
                        OnFinished();
                    }
                },
                Qt::QueuedConnection);
            return;
        }
    }
    m_stallTimer.stop();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        std::exchange(m_reply, nullptr), [](QNetworkReply *r) { r->deleteLater(); });
    if (error == QNetworkReply::NoError) {
        if (m_received == m_settings.feed.size) {
            Finish();
        } else {
            RetryOrFail(u"the connection ended after %1 of %2 bytes"_s.arg(m_received).arg(m_settings.feed.size));
        }
    } else if (IsConnectionLoss(error)) {
        RetryOrFail(DescribeNetworkFailure(*reply));
    } else {
        Fail(DescribeNetworkFailure(*reply), Partial::Keep);
    }
}

void HttpDownloadService::OnStallCheck()
{
    const auto idle = Now() - m_lastDataAt;
    if (idle < m_settings.stallTimeout) {
        m_stallTimer.start(m_settings.stallTimeout - idle);
        return;
    }
    const auto seconds = std::chrono::duration<double>(m_settings.stallTimeout).count();
    Fail(u"the transfer stalled: no data for %1 s"_s.arg(seconds), Partial::Keep);
}

void HttpDownloadService::OnRateCheck()
{
    const qint64 window = m_settings.rateWindow.count();
    const qint64 fetched = m_fetched - std::exchange(m_fetchedAtRateCheck, m_fetched);
    if (fetched * 1000 < m_settings.minimumBytesPerSecond * window) {
        Fail(u"the transfer is too slow: %1 bytes in %2 s, less than %3 bytes a second"_s.arg(fetched)
                 .arg(double(window) / 1000)
                 .arg(m_settings.minimumBytesPerSecond),
            Partial::Keep);
    }
}

void HttpDownloadService::RetryOrFail(const QString &reason)
{
    if (m_retriesUsed >= m_settings.retryDelays.size()) {
        Fail(u"%1 (tried %2 times)"_s.arg(reason).arg(m_retriesUsed + 1), Partial::Keep);
        return;
    }
    const std::chrono::milliseconds delay = m_settings.retryDelays[m_retriesUsed++];
    m_retrying = true;
    SetPlainMessage(
        u"Connection lost (%1); trying again in %2 s"_s.arg(reason).arg(std::chrono::duration<double>(delay).count()));
    m_retryTimer.start(delay);
}

void HttpDownloadService::OnTick()
{
    m_rate.Add(Now(), m_received);
    SetFigures(m_received, m_rate.BytesPerSecond());
    RaiseProgressChanged();
}

void HttpDownloadService::Finish()
{
    // The transfer is over; the tick goes on while the writer writes the last bytes and checks
    // the file.
    DropReply();
    m_stallTimer.stop();
    m_rateTimer.stop();
    m_retryTimer.stop();
    m_checking = true;
    m_writer->Finish(m_settings.feed.size);
}

void HttpDownloadService::OnWriterWake()
{
    if (Status() != DownloadStatus::Downloading) {
        return;
    }
    switch (m_writer->Status()) {
    case DownloadWriter::State::Failed:
        // A full device or a size limit keeps the whole buffers written, for Restart to resume
        // once there is room.
        Fail(m_writer->Error(), Partial::Keep);
        return;
    case DownloadWriter::State::Finished:
        if (m_checking) {
            Conclude();
        }
        return;
    case DownloadWriter::State::Running:
        if (m_waitingForBuffer && m_reply) {
            m_waitingForBuffer = false;
            if (std::exchange(m_finishWaits, false)) {
                OnFinished();
            } else {
                OnReadyRead();
            }
        }
        return;
    case DownloadWriter::State::Idle:
        return;
    }
}

void HttpDownloadService::Conclude()
{
    // What was checked is what the partial file holds, read back from the disk as it was written
    // (and read again whole when its change time says someone else changed it), not the bytes as
    // they went by: a file changed meanwhile (by hand while paused, by a program that ignores the
    // lock) fails here.
    const UpdateFeed &feed = m_settings.feed;
    m_checking = false;
    const QByteArray digest = m_writer->Digest();
    const qint64 verified = m_writer->Verified();
    m_writer->Stop();
    m_knownBytes = -1;
    if (verified != feed.size || m_partial->Size() != feed.size) {
        Fail(u"the partial file changed on the disk while it was downloaded; it was deleted"_s, Partial::Delete);
        return;
    }
    if (digest != feed.sha256) {
        Fail(u"the file's SHA-256 is not the one the feed names; the file was deleted"_s, Partial::Delete);
        return;
    }
    if (m_signatureCheck && !m_signatureCheck->Verify(feed.signature)) {
        Fail(u"the file's signature does not match; the file was deleted"_s, Partial::Delete);
        return;
    }
    QString target;
    QString error;
    if (!m_partial->Publish(target, error)) {
        Fail(error, Partial::Keep);
        return;
    }
    Halt();
    m_validator.clear();
    m_lastModified = {};
    SetFigures(m_received, m_rate.BytesPerSecond());
    RaiseProgressChanged();
    // A subscriber may have stopped or restarted the download from inside ProgressChanged: the
    // file is saved, but the download they asked for is not a completed one. (One paused there
    // still holds every byte, and completes. One restarted there has completed already, from the
    // file now in place.)
    if (m_received != m_settings.feed.size || Status() == DownloadStatus::Completed) {
        return;
    }
    m_savedPath = QDir::toNativeSeparators(target);
    ChangeStatus(DownloadStatus::Completed);
    SetPlainMessage(u"Saved to %1"_s.arg(m_savedPath));
    RaiseDownloadCompleted();
}

void HttpDownloadService::StopWriter()
{
    if (m_writer->IsRunning()) {
        // The buffers received are written first; after a failed write, what the file holds.
        m_writer->Stop();
        m_received = m_writer->Written();
        m_knownBytes = m_received;
    }
}

void HttpDownloadService::Fail(const QString &reason, Partial partial)
{
    StopWriter();
    if (partial == Partial::Keep && m_partial->IsOpen() && m_partial->Size() == 0) {
        // Nothing worth keeping: an attempt that failed before its first byte leaves no file.
        partial = Partial::Delete;
    }
    Halt(partial == Partial::Delete ? Handle::KeepOpen : Handle::Close);
    m_failedWithIntactBytes = partial == Partial::Keep && m_received > 0;
    if (partial == Partial::Delete) {
        m_partial->Remove();
        m_knownBytes = -1;
        m_validator.clear();
        m_lastModified = {};
    }
    Figures().SetSpeed(0);
    const quint64 statusChanges = StatusChanges();
    RaiseProgressChanged();
    // A subscriber that stopped, paused or restarted the download from inside ProgressChanged
    // has the last word.
    if (StatusChanges() != statusChanges) {
        return;
    }
    m_failureReason = OneLine(reason);
    ChangeStatus(DownloadStatus::Failed);
    SetPlainMessage(u"Download failed: %1"_s.arg(reason));
}

void HttpDownloadService::Halt(Handle handle)
{
    m_tickTimer->Stop();
    m_stallTimer.stop();
    m_rateTimer.stop();
    m_retryTimer.stop();
    m_retrying = false;
    m_checking = false;
    DropReply();
    StopWriter();
    if (m_network) {
        // Its connections go with it: an aborted reply alone can leave Qt's network thread
        // reading from a server that sends headers without end. Deleted once the signal that
        // may be running now has returned.
        m_network.release()->deleteLater();
    }
    if (m_partial->IsOpen() && m_lastModified.isValid()) {
        m_writer->SetModificationTime(m_lastModified);
    }
    if (handle == Handle::Close) {
        m_partial->Close();
    }
}

void HttpDownloadService::DropReply()
{
    ++m_requestSerial;
    m_waitingForBuffer = false;
    m_finishWaits = false;
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // Nothing of it reaches us any more. It is aborted once the signal it may be raising now
        // has returned: aborting inside its own handler makes Qt report a second error.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

void HttpDownloadService::SetPlainMessage(const QString &text)
{
    SetMessage(OneLine(text));
}

TransferRate::Clock HttpDownloadService::Now() const
{
    return TransferRate::Clock(m_clock.elapsed());
}

} // namespace Korvane::Client::Services::Update
