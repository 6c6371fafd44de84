#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

namespace Korvane::Testing {

// nginx from Debian, run unprivileged from a temporary prefix on a free loopback port, serving
// `root`. Everything it writes (pid, logs, temporary files) stays in the prefix; it stops when
// the object goes.
class NginxServer
{
public:
    struct Options
    {
        // Serve https with these PEM files instead of http.
        QString certificateFile;
        QString keyFile;
        // More directives for the server block, with "{port}" standing for the port in use.
        QByteArray serverDirectives;
        // With https: offer HTTP/2 as well (by ALPN).
        bool http2 = false;
    };

    NginxServer(QString root, Options options);
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // Starts nginx and waits until it accepts connections; false, with `error` set, if it cannot.
    [[nodiscard]] bool Start(QString &error);
    [[nodiscard]] QUrl Url(const QString &path) const;
    [[nodiscard]] quint16 Port() const { return m_port; }
    // The access log so far, one line per request in nginx's combined format.
    [[nodiscard]] QByteArray AccessLog() const;

private:
    bool TryStart(QString &error);

    QString m_root;
    Options m_options;
    QTemporaryDir m_prefix;
    QProcess m_process;
    quint16 m_port = 0;
};

// A test certificate authority and a server certificate it signed for 127.0.0.1, localhost and the
// name only the logging proxy knows (LoggingProxy::KnownHost),
// made with the openssl command in `directory`: ca.crt, server.crt, server.key.
[[nodiscard]] bool MakeTestCertificates(const QString &directory, QString &error);

} // namespace Korvane::Testing
