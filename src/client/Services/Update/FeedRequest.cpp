/*
 * Fetches a feed without blocking. The constructor defers Begin to the next event-loop turn. Begin
 * either reads a local file at once or starts a GET guarded by a whole-answer deadline and a size
 * watch. OnFinished turns the reply into bytes or a reason for FeedFromAnswer, then calls `done`.
 * The flags m_tooLarge and m_late, set by the handlers that abort, tell OnFinished why a transfer
 * was cancelled.
 */
#include "FeedRequest.h"

#include "FeedReader.h"
#include "NetworkFailure.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

FeedRequest::FeedRequest(QString location, std::chrono::milliseconds timeout, Done done)
    : m_location(std::move(location))
    , m_timeout(timeout)
    , m_done(std::move(done))
{
    // Even a local feed answers later, so that the caller sees one order of events.
    QTimer::singleShot(0, this, &FeedRequest::Begin);
}

FeedRequest::~FeedRequest()
{
    if (m_reply) {
        // Disconnected first, so a finished signal raised by the abort never reaches OnFinished,
        // and `done` is not called for a request being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

void FeedRequest::Begin()
{
    const QUrl url = FeedUrl(m_location);
    if (url.isLocalFile()) {
        // A regular file of a bounded size: read at once, without an event loop.
        QString error;
        std::optional<UpdateFeed> feed = ReadUpdateFeed(m_location, error, m_timeout);
        m_done(std::move(feed), error);
        return;
    }
    m_network = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(m_timeout.count()));
    m_reply = m_network->get(request);
    // The whole answer within the time: the transfer timeout alone restarts with every byte.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_late = true;
        m_reply->abort();
    });
    m_deadline.start(m_timeout);
    connect(m_reply, &QNetworkReply::readyRead, this, [this] {
        // Nothing is read from the reply before it finishes, so bytesAvailable is the whole body
        // so far, and the transfer stops as soon as it passes the bound.
        if (m_reply->bytesAvailable() > MaxFeedBytes) {
            m_tooLarge = true;
            m_reply->abort();
        }
    });
    connect(m_reply, &QNetworkReply::finished, this, &FeedRequest::OnFinished);
}

void FeedRequest::OnFinished()
{
    m_deadline.stop();
    // m_reply is cleared so the destructor has nothing left to abort; the reply is deleted when
    // this returns.
    std::unique_ptr<QNetworkReply> reply(std::exchange(m_reply, nullptr));
    reply->disconnect(this);
    std::optional<QByteArray> bytes;
    QString reason;
    // An abort by either handler ends the reply as OperationCanceledError, so the flags are tested
    // first and the reason names the real cause.
    if (m_tooLarge) {
        reason = u"larger than %1 bytes"_s.arg(MaxFeedBytes);
    } else if (m_late || reply->error() == QNetworkReply::OperationCanceledError
        || reply->error() == QNetworkReply::TimeoutError) {
        // The timeout is shown in seconds: 30000 ms reads as "30 s".
        reason = u"no complete answer within %1 s"_s.arg(std::chrono::duration<double>(m_timeout).count());
    } else if (reply->error() != QNetworkReply::NoError) {
        reason = DescribeNetworkFailure(*reply);
    } else {
        bytes = reply->readAll();
    }
    QString error;
    std::optional<UpdateFeed> feed = FeedFromAnswer(m_location, bytes, reply->url(), reason, error);
    m_done(std::move(feed), error);
}

} // namespace Korvane::Client::Services::Update
