/*
 * Accepts each client, collects its request head up to the blank line, records and logs it, and
 * checks Proxy-Authorization. It then opens an upstream socket to the loopback port the target
 * names and pipes bytes both ways. A plain request is rewritten to origin form, with hop-by-hop
 * headers dropped and "Connection: close" added. A CONNECT gets its 200 once upstream has
 * connected. A client socket is deleted when it disconnects, and its upstream socket goes with it
 * as its child.
 */
#include "LoggingProxy.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

namespace {

// A request head is never longer than this; a longer one ends the connection.
constexpr qsizetype MaxHead = 64 * 1024;

// Passes everything that arrives on one socket to the other, and ends both when either ends.
void Pipe(QTcpSocket *client, QTcpSocket *upstream)
{
    const auto forward = [](QTcpSocket *from, QTcpSocket *to) {
        // Each connection has the receiving socket as context, so it ends when that socket is
        // destroyed.
        QObject::connect(from, &QTcpSocket::readyRead, to, [from, to] { to->write(from->readAll()); });
        QObject::connect(from, &QTcpSocket::disconnected, to, [from, to] {
            // What is still buffered is passed on before the other side is closed, so the last
            // bytes are not lost.
            to->write(from->readAll());
            to->disconnectFromHost();
        });
    };
    forward(client, upstream);
    forward(upstream, client);
    // Bytes that arrived after the head was read but before these connections existed raise no
    // further readyRead, so they are flushed here.
    if (client->bytesAvailable() > 0) {
        upstream->write(client->readAll());
    }
}

} // namespace

LoggingProxy::LoggingProxy(QString user, QString password)
{
    if (!user.isEmpty()) {
        // An empty user means no check: m_expectedAuthorization stays empty and every request
        // passes.
        m_expectedAuthorization = "Basic " + (user + u':' + password).toUtf8().toBase64();
    }
    connect(&m_server, &QTcpServer::newConnection, this, &LoggingProxy::OnConnection);
    // Port 0 lets the system choose; Url reads the chosen port back.
    if (!m_server.listen(QHostAddress::LocalHost)) {
        qFatal("LoggingProxy: cannot listen: %s", qPrintable(m_server.errorString()));
    }
}

LoggingProxy::~LoggingProxy() = default;

QString LoggingProxy::Url(const QString &userInfo) const
{
    const QString credentials = userInfo.isEmpty() ? QString() : userInfo + u'@';
    return u"http://"_s + credentials + u"127.0.0.1:"_s + QString::number(m_server.serverPort());
}

void LoggingProxy::OnConnection()
{
    // Drains every pending connection, since one signal may stand for several.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        client->setParent(this);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // Shared so the handler can keep adding to the head across readyRead calls and disconnect
        // itself once the head is complete.
        auto head = std::make_shared<QByteArray>();
        auto reading = std::make_shared<QMetaObject::Connection>();
        *reading = connect(client, &QTcpSocket::readyRead, this, [this, client, head, reading] {
            *head += client->readAll();
            const qsizetype end = head->indexOf("\r\n\r\n");
            if (end < 0) {
                // Without a terminator the head keeps growing, and is cut off once it passes
                // MaxHead.
                if (head->size() > MaxHead) {
                    client->abort();
                }
                return;
            }
            // Later bytes stay in the socket for Pipe.
            disconnect(*reading);
            m_heads += head->left(end + 4);
            const QByteArray rest = head->mid(end + 4);
            // Split on '\n' and trimmed, which also removes each line's '\r'.
            QList<QByteArray> lines = head->left(end).split('\n');
            for (QByteArray &line : lines) {
                line = line.trimmed();
            }
            const QList<QByteArray> request = lines.takeFirst().split(' ');
            if (request.size() != 3) {
                client->abort();
                return;
            }
            const QByteArray &method = request[0];
            const QByteArray &target = request[1];
            QByteArray authorization;
            QList<QByteArray> kept;
            for (const QByteArray &line : std::as_const(lines)) {
                const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
                if (name == "proxy-authorization") {
                    authorization = line.mid(line.indexOf(':') + 1).trimmed();
                } else if (name != "proxy-connection" && name != "connection" && name != "keep-alive") {
                    kept << line;
                }
            }
            const QString logged = QString::fromLatin1(method + ' ' + target);
            if (!m_expectedAuthorization.isEmpty() && authorization != m_expectedAuthorization) {
                m_log << u"407 "_s + logged;
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"test proxy\"\r\n"
                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
                client->disconnectFromHost();
                return;
            }
            m_log << logged;

            QString host;
            quint16 port = 0;
            QByteArray upstreamHead;
            if (method == "CONNECT") {
                // The authority-form target gets a "//" prefix so QUrl parses host and port;
                // without a port, 443 is used.
                const QUrl authority(u"//"_s + QString::fromLatin1(target));
                host = authority.host();
                port = quint16(authority.port(443));
            } else {
                const QUrl url(QString::fromLatin1(target));
                // Only absolute http targets are forwarded; an origin-form path has no scheme and
                // is aborted too.
                if (url.scheme() != u"http"_s) {
                    client->abort();
                    return;
                }
                host = url.host();
                port = quint16(url.port(80));
                upstreamHead = method + ' ' + url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + " HTTP/1.1\r\n";
                for (const QByteArray &line : std::as_const(kept)) {
                    upstreamHead += line + "\r\n";
                }
                // Body bytes read along with the head follow the rewritten head.
                upstreamHead += "Connection: close\r\n\r\n" + rest;
            }
            // A child of the client, so it is deleted when the client is.
            auto *upstream = new QTcpSocket(client);
            connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
            // Values are captured by copy because the locals end with this handler.
            connect(upstream, &QTcpSocket::connected, client, [client, upstream, method, upstreamHead, rest] {
                if (method == "CONNECT") {
                    client->write("HTTP/1.1 200 Connection established\r\n\r\n");
                    // For a tunnel, bytes that came with the head (such as the start of a TLS
                    // handshake) go upstream unchanged.
                    upstream->write(rest);
                } else {
                    upstream->write(upstreamHead);
                }
                Pipe(client, upstream);
            });
            // Every name is the loopback interface here (see KnownHost).
            Q_UNUSED(host);
            // Only the port is taken from the target.
            upstream->connectToHost(QHostAddress::LocalHost, port);
        });
    }
}

} // namespace Korvane::Testing
