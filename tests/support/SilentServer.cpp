#include "SilentServer.h"

#include <QTcpSocket>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

SilentServer::SilentServer()
{
    if (!listen(QHostAddress::LocalHost)) {
        qFatal("SilentServer: cannot listen on the loopback interface");
    }
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            ++m_connections;
            // Kept open, and read so that the request does not fill the buffers.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
        }
    });
}

QString SilentServer::Url(const QString &path) const
{
    return u"http://127.0.0.1:%1%2"_s.arg(serverPort()).arg(path);
}

} // namespace Korvane::Testing
