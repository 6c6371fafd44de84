#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace Korvane::Testing {

// An HTTP proxy on the loopback interface that writes down what passes through it: requests in
// absolute form (forwarded with "Connection: close", one per connection) and CONNECT tunnels.
// With credentials, a request without them (Basic) is answered 407 and goes no further. Runs in
// the test's own event loop.
//
// Qt never sends a request for a loopback host (localhost, 127.0.0.0/8, ::1) to a proxy, so a
// test names its server by a made-up name that only this proxy knows (KnownHost), and the proxy
// connects to the loopback interface for every name.
class LoggingProxy final : public QObject
{
public:
    // The name the proxy knows for the loopback interface; nothing else resolves it.
    static constexpr const char *KnownHost = "update.korvane.test";

    explicit LoggingProxy(QString user = {}, QString password = {});
    ~LoggingProxy() override;
    LoggingProxy(const LoggingProxy &) = delete;
    LoggingProxy &operator=(const LoggingProxy &) = delete;

    // The proxy as http_proxy names it, with `userInfo` ("user:password") when given.
    [[nodiscard]] QString Url(const QString &userInfo = {}) const;
    // One line per request: its method and target ("GET http://127.0.0.1:8080/feed.json",
    // "CONNECT 127.0.0.1:8443"), with "407 " before it when it was refused.
    [[nodiscard]] const QStringList &Log() const { return m_log; }
    // Every byte clients sent to the proxy itself (the request heads), credentials included.
    [[nodiscard]] const QByteArray &Heads() const { return m_heads; }

private:
    void OnConnection();

    QTcpServer m_server;
    QByteArray m_expectedAuthorization;
    QStringList m_log;
    QByteArray m_heads;
};

} // namespace Korvane::Testing
