#pragma once

#include <QString>
#include <QTcpServer>

namespace Korvane::Testing {

// A server on the loopback interface that accepts every connection and never answers: a feed
// server that hangs. Runs in the test's own event loop.
class SilentServer final : public QTcpServer
{
public:
    SilentServer();

    // An http URL on this server.
    [[nodiscard]] QString Url(const QString &path = QStringLiteral("/feed.json")) const;
    // The connections taken so far.
    [[nodiscard]] int Connections() const { return m_connections; }

private:
    int m_connections = 0;
};

} // namespace Korvane::Testing
