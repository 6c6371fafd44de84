#include "HttpTransfer.h"

#include "ContentRange.h"
#include "NetworkFailure.h"

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Timing/SteadyTime.h>

#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// What Qt may buffer ahead of us: the file is streamed, never held. Qt's HTTP thread stops reading
// the socket while this much waits for us, and the transfer's thread reads it out on every
// readyRead, so a small buffer keeps up: one of the writer's buffers. Over the loopback interface
// it kept the data flowing better than 1 MiB or more, which came in bursts with gaps of a few
// milliseconds between them (see the download benchmark).
constexpr qint64 ReplyBufferBytes = DownloadWriter::BufferBytes;
// What one event handles at most of the reply, so that a Cancel or a timer waits for little.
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

// The value of a header that holds no comma, as the last answer gave it: after a redirect, Qt
// 6.4 may join the redirect's header and the final answer's ("169, 3145728"), depending on when
// the reply's thread sees them.
QByteArray FinalValue(const QByteArray &header)
{
    return header.mid(header.lastIndexOf(',') + 1).trimmed();
}

// (Re)starts `timer` to tick once `after` from now.
void StartOnce(Kit::IDispatcherTimer &timer, std::chrono::milliseconds after)
{
    timer.Stop();
    timer.SetInterval(Kit::TimeSpan::FromMilliseconds(after.count()));
    timer.Start();
}
} // namespace

HttpTransfer::HttpTransfer(const DownloadSettings &settings, DownloadFile &file, Handlers handlers)
    : m_settings(settings)
    , m_file(file)
    , m_handlers(std::move(handlers))
{
    // A failed write keeps the whole pieces written (a full device, a size limit): Restart
    // resumes them once there is room.
    m_file.SetWriteHandlers([this] { OnRoom(); }, [this](const QString &error) { OnWriteFailed(error); });
}

void HttpTransfer::MakeTimers()
{
    if (m_stallTimer) {
        return;
    }
    // On the thread that runs the transfer: their ticks come there.
    m_stallTimer = Kit::CreateDispatcherTimer();
    m_rateTimer = Kit::CreateDispatcherTimer();
    m_retryTimer = Kit::CreateDispatcherTimer();
    m_rateTimer->SetInterval(Kit::TimeSpan::FromMilliseconds(m_settings.rateWindow.count()));
    m_subscriptions.push_back(m_stallTimer->Tick().Subscribe([this] { OnStallCheck(); }));
    m_subscriptions.push_back(m_rateTimer->Tick().Subscribe([this] { OnRateCheck(); }));
    m_subscriptions.push_back(m_retryTimer->Tick().Subscribe([this] {
        m_retryTimer->Stop();
        SendRequest();
    }));
}

HttpTransfer::~HttpTransfer()
{
    // No signal of the network runs now: it goes at once, with its replies and connections.
    DropReply();
    m_network.reset();
}

void HttpTransfer::Resume(qint64 bytes)
{
    if (bytes != m_knownBytes) {
        // Bytes from another run (or changed since). The file's time is the server's
        // Last-Modified of its bytes (Cancel leaves it so), so it serves as If-Range: a file
        // changed on the server, or a partial file of unknown origin, comes whole. Whatever the
        // bytes are, the file is checked whole once complete.
        m_lastModified = bytes > 0 ? m_file.ModificationTime() : QDateTime();
        m_validator = bytes > 0 ? HttpDate(m_lastModified) : QByteArray();
        m_knownBytes = bytes;
    }
    m_received = bytes;
}

void HttpTransfer::Begin()
{
    m_retriesUsed = 0;
    m_attempts = 0;
    m_highWater = m_received;
    m_fetched = 0;
    m_fetchedAtRateCheck = 0;
    MakeTimers();
    m_rateTimer->Start();
    SendRequest();
}

void HttpTransfer::Cancel()
{
    if (m_stallTimer) {
        m_stallTimer->Stop();
        m_rateTimer->Stop();
        m_retryTimer->Stop();
    }
    m_retrying = false;
    DropReply();
    if (m_network) {
        // Its connections go with it: an aborted reply alone can leave Qt's network thread
        // reading from a server that sends headers without end. Deleted once the signal that
        // may be running now has returned.
        m_network.release()->deleteLater();
    }
}

void HttpTransfer::Forget()
{
    m_knownBytes = -1;
    m_validator.clear();
    m_lastModified = {};
}

void HttpTransfer::SendRequest()
{
    if (!m_network) {
        m_network = std::make_unique<QNetworkAccessManager>();
    }
    if (++m_attempts > m_settings.maxAttempts) {
        Fail(u"the server did not deliver the file in %1 requests"_s.arg(m_settings.maxAttempts), PartialBytes::Keep);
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
        request.setRawHeader("Range", "bytes=" + QByteArray::number(m_received.load()) + '-');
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
    StartOnce(*m_stallTimer, m_settings.stallTimeout);
}

bool HttpTransfer::CheckResponseHeaders()
{
    m_headersChecked = true;
    const qint64 total = m_settings.feed.size;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206) {
        const auto range = ContentRange::Parse(FinalValue(m_reply->rawHeader("Content-Range")));
        if (!range || range->first != m_requestOffset) {
            Fail(u"the server answered a range that was not asked for"_s, PartialBytes::Keep);
            return false;
        }
        if (range->total >= 0 && range->total != total) {
            Fail(u"the server's file has %1 bytes, the feed says %2"_s.arg(range->total).arg(total),
                PartialBytes::Delete);
            return false;
        }
    } else if (status == 200) {
        if (m_requestOffset > 0) {
            // The whole file: the server ignores ranges, or the file changed since the partial
            // file's bytes came. Either way those bytes go.
            QString error;
            if (!m_file.Truncate(0, error)) {
                Fail(error, PartialBytes::Keep);
                return false;
            }
            m_received = 0;
            m_knownBytes = 0;
            m_requestOffset = 0;
            ++m_startsOver;
        }
        bool hasLength = false;
        const qint64 length = FinalValue(m_reply->rawHeader("Content-Length")).toLongLong(&hasLength);
        if (hasLength && length != total) {
            Fail(u"the server's file has %1 bytes, the feed says %2"_s.arg(length).arg(total),
                PartialBytes::Delete);
            return false;
        }
    } else {
        Fail(u"the server answered %1 for %2"_s.arg(DescribeHttpStatus(*m_reply), m_reply->url().toDisplayString()),
            PartialBytes::Keep);
        return false;
    }
    m_lastModified = m_reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
    const QByteArray etag = m_reply->rawHeader("ETag");
    // If-Range takes a strong validator only: a weak ETag cannot promise the same bytes.
    m_validator = !etag.isEmpty() && !etag.startsWith("W/") ? etag : m_reply->rawHeader("Last-Modified");
    return true;
}

bool HttpTransfer::OnReadyRead()
{
    if (!m_headersChecked && !CheckResponseHeaders()) {
        return true;
    }
    const qint64 total = m_settings.feed.size;
    const qint64 before = m_received;
    while (m_reply->bytesAvailable() > 0 && m_received - before < BytesPerEvent) {
        char *buffer = m_file.Acquire();
        if (!buffer) {
            // The disk is behind: the reply waits (and Qt stops reading the socket once its own
            // buffer is full) until the file's writer has a buffer free again.
            m_waitingForRoom = true;
            break;
        }
        const qint64 read = m_reply->read(buffer, DownloadWriter::BufferBytes);
        if (read <= 0) {
            m_file.Append(buffer, 0);
            break;
        }
        if (m_received + read > total) {
            m_file.Append(buffer, 0);
            Fail(u"the server sent more than the %1 bytes the feed names"_s.arg(total), PartialBytes::Delete);
            return true;
        }
        const qint64 fetchCap = 2 * total + FetchSlackBytes;
        if (m_fetched + read > fetchCap) {
            // What came up to the cap is kept, in whatever pieces the reply brought it.
            const qint64 kept = fetchCap - m_fetched;
            m_file.Append(buffer, kept);
            m_received += kept;
            m_knownBytes = m_received;
            m_fetched += read;
            Fail(u"the server sent %1 bytes without completing the file of %2; giving up"_s.arg(m_fetched).arg(total),
                PartialBytes::Keep);
            return true;
        }
        m_fetched += read;
        m_file.Append(buffer, read);
        m_received += read;
        m_knownBytes = m_received;
    }
    const bool drained = m_reply->bytesAvailable() <= 0;
    if (!drained && !m_waitingForRoom && m_received - before >= BytesPerEvent) {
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
        m_handlers.message(u"Downloading %1"_s.arg(m_settings.feed.fileUrl.toDisplayString()));
    }
    return drained;
}

void HttpTransfer::OnFinished()
{
    const quint64 serial = m_requestSerial;
    const QNetworkReply::NetworkError error = m_reply->error();
    const bool hasResponse = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (hasResponse && (error == QNetworkReply::NoError || IsConnectionLoss(error))) {
        // The last bytes, or the verdict on the headers of an empty body; a bounded piece per event.
        const bool drained = OnReadyRead();
        if (serial != m_requestSerial) {
            return; // failed, and cancelled
        }
        if (!drained && m_waitingForRoom) {
            m_finishWaits = true;
            return;
        }
        if (!drained) {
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
    m_stallTimer->Stop();
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
        std::exchange(m_reply, nullptr), [](QNetworkReply *r) { r->deleteLater(); });
    if (error == QNetworkReply::NoError) {
        if (m_received == m_settings.feed.size) {
            // The transfer is over; the file is checked next.
            Cancel();
            m_handlers.complete();
        } else {
            RetryOrFail(u"the connection ended after %1 of %2 bytes"_s.arg(m_received.load()).arg(m_settings.feed.size));
        }
    } else if (IsConnectionLoss(error)) {
        RetryOrFail(DescribeNetworkFailure(*reply));
    } else {
        Fail(DescribeNetworkFailure(*reply), PartialBytes::Keep);
    }
}

void HttpTransfer::OnRoom()
{
    if (!m_waitingForRoom || !m_reply) {
        return;
    }
    m_waitingForRoom = false;
    if (std::exchange(m_finishWaits, false)) {
        OnFinished();
    } else {
        OnReadyRead();
    }
}

void HttpTransfer::OnStallCheck()
{
    m_stallTimer->Stop();
    const auto idle = Now() - m_lastDataAt;
    if (idle < m_settings.stallTimeout) {
        StartOnce(*m_stallTimer, m_settings.stallTimeout - idle);
        return;
    }
    const auto seconds = std::chrono::duration<double>(m_settings.stallTimeout).count();
    Fail(u"the transfer stalled: no data for %1 s"_s.arg(seconds), PartialBytes::Keep);
}

void HttpTransfer::OnRateCheck()
{
    const qint64 window = m_settings.rateWindow.count();
    const qint64 fetched = m_fetched - std::exchange(m_fetchedAtRateCheck, m_fetched);
    if (fetched * 1000 < m_settings.minimumBytesPerSecond * window) {
        Fail(u"the transfer is too slow: %1 bytes in %2 s, less than %3 bytes a second"_s.arg(fetched)
                 .arg(double(window) / 1000)
                 .arg(m_settings.minimumBytesPerSecond),
            PartialBytes::Keep);
    }
}

void HttpTransfer::RetryOrFail(const QString &reason)
{
    if (m_retriesUsed >= m_settings.retryDelays.size()) {
        Fail(u"%1 (tried %2 times)"_s.arg(reason).arg(m_retriesUsed + 1), PartialBytes::Keep);
        return;
    }
    const std::chrono::milliseconds delay = m_settings.retryDelays[m_retriesUsed++];
    m_retrying = true;
    StartOnce(*m_retryTimer, delay);
    m_handlers.message(
        u"Connection lost (%1); trying again in %2 s"_s.arg(reason).arg(std::chrono::duration<double>(delay).count()));
}

void HttpTransfer::Fail(const QString &reason, PartialBytes bytes)
{
    // Nothing more of this exchange reaches anyone, whatever the handler does.
    Cancel();
    m_handlers.failed(reason, bytes);
}

void HttpTransfer::DropReply()
{
    ++m_requestSerial;
    m_waitingForRoom = false;
    m_finishWaits = false;
    if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
        // Nothing of it reaches us any more. It is aborted once the signal it may be raising now
        // has returned: aborting inside its own handler makes Qt report a second error. So does
        // aborting one that has its error already (the server closed the connection meanwhile):
        // that one is only deleted.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                if (reply->error() == QNetworkReply::NoError) {
                    reply->abort();
                }
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

std::chrono::milliseconds HttpTransfer::Now()
{
    return std::chrono::milliseconds(Kit::SteadyNow().Ticks() / Kit::TimeSpan::TicksPerMillisecond);
}

} // namespace Korvane::Client::Services::Update
