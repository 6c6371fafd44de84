/*
 * Serves one fixed body over HTTP on a localhost port, each response shaped by a queued Fault or
 * by a custom responder. OnConnection accepts sockets and buffers each one's bytes until the blank
 * line that ends a request head. It then hands the head to Serve. Serve answers `/stray` requests
 * with a counted 404 and records every other head in m_requests. It replies through m_respond when
 * one is set, and otherwise through the next Fault. With no fault, it honours open-ended Range
 * requests whose If-Range is absent or matches the ETag. WriteFeed writes a JSON update feed
 * describing the body and pointing at Url().
 */
#include "FaultyHttpServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

FaultyHttpServer::FaultyHttpServer(QByteArray body, QObject *parent)
    : QObject(parent)
    , m_body(std::move(body))
{
    // Connected before listen(), so no connection can arrive unhandled.
    connect(&m_server, &QTcpServer::newConnection, this, &FaultyHttpServer::OnConnection);
    // No port is given, so the system picks a free one; Url() reads it back.
    if (!m_server.listen(QHostAddress::LocalHost)) {
        qFatal("FaultyHttpServer: cannot listen: %s", qPrintable(m_server.errorString()));
    }
}

FaultyHttpServer::~FaultyHttpServer() = default;

QUrl FaultyHttpServer::Url(const QString &path) const
{
    return QUrl(u"http://127.0.0.1:%1%2"_s.arg(m_server.serverPort()).arg(path));
}

bool FaultyHttpServer::WriteFeed(const QString &path) const
{
    // The feed's size and SHA-256 are those of the whole body, and its url is this server's Url().
    const QByteArray feed = u"{\"version\": \"12.0.1\", \"url\": \"%1\", \"size\": %2, \"sha256\": \"%3\"}"_s
                                .arg(Url().toString())
                                .arg(m_body.size())
                                .arg(QString::fromLatin1(QCryptographicHash::hash(m_body, QCryptographicHash::Sha256).toHex()))
                                .toUtf8();
    QFile file(path);
    // True only if the file opened and every byte of the feed was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(feed) == feed.size();
}

void FaultyHttpServer::OnConnection()
{
    // The sockets are the server's children: they live until the server goes, so a stalled one
    // stays open and silent.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // m_open counts the sockets currently connected.
        ++m_open;
        connect(socket, &QTcpSocket::disconnected, this, [this] { --m_open; });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            // Bytes are kept per socket until the head's terminating blank line has arrived, which
            // may take several reads. The head is served without that terminator, and anything
            // after it is dropped.
            QByteArray &pending = m_pending[socket];
            pending += socket->readAll();
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray head = pending.left(end);
                pending.clear();
                Serve(socket, head);
            }
        });
    }
}

void FaultyHttpServer::Serve(QTcpSocket *socket, const QByteArray &head)
{
    if (head.startsWith("GET /stray")) {
        // Stray requests are counted apart and are not recorded in m_requests, so they do not
        // shift the request indices.
        ++m_stray;
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    m_requests.append(head);
    if (m_respond) {
        // The index passed is this request's zero-based position in m_requests.
        socket->write(m_respond(head, m_requests.size() - 1));
        socket->disconnectFromHost();
        return;
    }
    // The queue is consumed except for its last entry, which repeats: with {Stall, None}, the
    // first request stalls and every later one is served normally.
    const Fault fault = m_faults.isEmpty() ? Fault::None
        : m_faults.size() > 1              ? m_faults.takeFirst()
                                           : m_faults.first();

    // Only open-ended ranges, `bytes=N-`, are recognised.
    static const QRegularExpression rangePattern(
        u"\\r\\nRange:\\s*bytes=(\\d+)-\\r?\\n?"_s, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ifRangePattern(
        u"\\r\\nIf-Range:\\s*([^\\r\\n]*)"_s, QRegularExpression::CaseInsensitiveOption);
    const QString headText = QString::fromLatin1(head) + u"\r\n"_s;
    const QRegularExpressionMatch range = rangePattern.match(headText);
    const QRegularExpressionMatch ifRange = ifRangePattern.match(headText);
    qint64 from = 0;
    if (range.hasMatch() && fault != Fault::IgnoreRanges && fault != Fault::IgnoreRangesAndDrop
        && fault != Fault::IgnoreRangesDropLater && (!ifRange.hasMatch() || ifRange.captured(1).toLatin1() == ETag())) {
        // The start is clamped to the body size. For example, `bytes=5000-` on a 3000-byte body
        // gives from 3000, an empty 206 body and `Content-Range: bytes 3000-2999/3000`.
        from = std::min<qint64>(range.captured(1).toLongLong(), m_body.size());
    }

    QByteArray body = m_body.mid(from);
    if (fault == Fault::WrongBytes && !body.isEmpty()) {
        // Flips bits of one middle byte, so the length stays right but the hash does not.
        body[body.size() / 2] = char(body[body.size() / 2] ^ 0x5a);
    }
    const qint64 half = body.size() / 2;

    QByteArray response = from > 0 ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n";
    response += "ETag: " + ETag() + "\r\nConnection: close\r\n";
    if (from > 0) {
        response += "Content-Range: bytes " + QByteArray::number(from) + '-' + QByteArray::number(m_body.size() - 1)
            + '/' + QByteArray::number(m_body.size()) + "\r\n";
    }
    if (fault == Fault::LengthTooLarge) {
        // Promises 1000 bytes more than are sent, so the client sees the connection close short of
        // the declared length.
        response += "Content-Length: " + QByteArray::number(body.size() + 1000) + "\r\n";
    } else {
        response += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    response += "\r\n";

    // Keeps writing to `socket` every `interval` until the client goes.
    const auto drip = [socket](std::chrono::milliseconds interval, std::function<QByteArray()> next) {
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, next] {
            if (socket->state() == QAbstractSocket::ConnectedState) {
                socket->write(next());
            }
        });
        timer->start(interval);
    };
    switch (fault) {
    case Fault::IgnoreRangesAndDrop:
    case Fault::DropMidBody:
        socket->write(response + body.left(half));
        socket->disconnectFromHost();
        break;
    case Fault::IgnoreRangesDropLater:
        // Each attempt, counted by m_requests, gets a growing share of the body from its start.
        // The n-th request gets n/16 of it, capped at the whole: for a 1600-byte body, the third
        // request gets 300 bytes.
        socket->write(response + body.left(body.size() * std::min<qint64>(m_requests.size(), 16) / 16));
        socket->disconnectFromHost();
        break;
    case Fault::Stall:
        // Half the body, then the socket stays open and silent.
        socket->write(response + body.left(half));
        break;
    case Fault::Drip: {
        socket->write(response);
        auto sent = std::make_shared<qint64>(0);
        // One byte every 50 ms; the shared counter persists across timer ticks, and once the body
        // is sent, empty writes follow while the socket stays open.
        drip(std::chrono::milliseconds(50), [body, sent] { return *sent < body.size() ? body.mid((*sent)++, 1) : QByteArray(); });
        break;
    }
    case Fault::EndlessHeader:
        // The header line is never ended: 4096 more bytes arrive every 10 ms.
        socket->write("HTTP/1.1 200 OK\r\nX-Padding: ");
        drip(std::chrono::milliseconds(10), [] { return QByteArray(4096, 'a'); });
        break;
    case Fault::HostileReason:
        // The reason phrase carries markup, a link to this server's `/stray.png` and raw non-ASCII
        // bytes. Fetching that link lands in the stray branch and increments m_stray.
        socket->write("HTTP/1.1 404 <font size=7 color=red>Big</font><img src=\"" + Url(u"/stray.png"_s).toEncoded()
            + "\"> \xe2\x80\xae" "1.0.21\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        break;
    default:
        // Every other fault sends the head and the whole body (possibly altered or with an
        // inflated length) and closes.
        socket->write(response + body);
        socket->disconnectFromHost();
        break;
    }
}

} // namespace Korvane::Testing
