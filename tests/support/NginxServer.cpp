/*
 * Runs nginx as a child process out of a prefix directory, serving one root on a loopback port
 * over plain HTTP or TLS (with HTTP/2 if asked), plus server directives the caller gives. Start
 * writes the configuration and waits until the port accepts connections, retrying on a fresh port.
 * Url and AccessLog read that port and the log nginx writes under the prefix, and the destructor
 * stops the process. MakeTestCertificates runs the openssl command to make a CA and a server
 * certificate it signs, for the TLS option.
 */
#include "NginxServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

namespace {
// Listening on port 0 makes the system pick a free port; the probe closes on return so nginx can
// bind it. If listening fails, serverPort gives 0.
quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Runs a command in `directory` with output merged, for up to 30 s. A timeout, crash or nonzero
// exit fills `error` with the command line, its output and the process error.
bool Run(const QString &program, const QStringList &arguments, const QString &directory, QString &error)
{
    QProcess process;
    process.setWorkingDirectory(directory);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        error = program + u" "_s + arguments.join(u' ') + u": "_s + QString::fromLocal8Bit(process.readAll())
            + process.errorString();
        return false;
    }
    return true;
}
} // namespace

NginxServer::NginxServer(QString root, Options options)
    : m_root(std::move(root))
    , m_options(std::move(options))
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

NginxServer::~NginxServer()
{
    // Asks nginx to stop, and kills it if it has not exited after 5 s.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

QUrl NginxServer::Url(const QString &path) const
{
    const QString scheme = m_options.certificateFile.isEmpty() ? u"http"_s : u"https"_s;
    return QUrl(u"%1://127.0.0.1:%2%3"_s.arg(scheme).arg(m_port).arg(path));
}

QByteArray NginxServer::AccessLog() const
{
    QFile log(m_prefix.path() + u"/access.log"_s);
    // Empty when the log cannot be opened.
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool NginxServer::Start(QString &error)
{
    if (!m_prefix.isValid()) {
        error = u"cannot make a temporary directory"_s;
        return false;
    }
    // Another process may take the free port between the probe and nginx's bind: try again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (TryStart(error)) {
            return true;
        }
    }
    return false;
}

bool NginxServer::TryStart(QString &error)
{
    // A new port on every attempt.
    m_port = FreePort();
    const QString prefix = m_prefix.path();
    const bool tls = !m_options.certificateFile.isEmpty();
    QByteArray listen = "listen 127.0.0.1:" + QByteArray::number(m_port) + (!tls ? ";" : m_options.http2 ? " ssl http2;" : " ssl;");
    if (tls) {
        listen += "\n        ssl_certificate " + m_options.certificateFile.toUtf8() + ";\n        ssl_certificate_key "
            + m_options.keyFile.toUtf8() + ";";
    }
    QByteArray directives = m_options.serverDirectives;
    // Lets caller directives refer to the server's own port.
    directives.replace("{port}", QByteArray::number(m_port));
    const QByteArray p = prefix.toUtf8();
    // With daemon and master process off, nginx stays the single foreground process that QProcess
    // tracks and terminates. The pid file, the logs and every temporary path live under the
    // prefix, so nothing outside it is written.
    const QByteArray config = "daemon off;\n"
                              "master_process off;\n"
                              "worker_processes 1;\n"
                              "pid "
        + p + "/nginx.pid;\nerror_log " + p
        + "/error.log;\n"
          "events { worker_connections 64; }\n"
          "http {\n"
          "    access_log "
        + p + "/access.log;\n    client_body_temp_path " + p + "/client_body;\n    proxy_temp_path " + p
        + "/proxy;\n    fastcgi_temp_path " + p + "/fastcgi;\n    uwsgi_temp_path " + p + "/uwsgi;\n    scgi_temp_path "
        + p
        + "/scgi;\n"
          "    default_type application/octet-stream;\n"
          "    sendfile on;\n"
          "    server {\n        "
        + listen + "\n        server_name localhost;\n        root " + m_root.toUtf8() + ";\n        " + directives
        + "\n    }\n}\n";
    QFile file(prefix + u"/nginx.conf"_s);
    // A short write counts as failure too.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config) != config.size()) {
        error = file.errorString();
        return false;
    }
    file.close();

    // -e names the error log before the configuration is read, so startup errors also land under
    // the prefix.
    m_process.start(
        u"nginx"_s, { u"-p"_s, prefix, u"-c"_s, prefix + u"/nginx.conf"_s, u"-e"_s, prefix + u"/error.log"_s });
    if (!m_process.waitForStarted(5000)) {
        error = u"cannot start nginx: "_s + m_process.errorString();
        return false;
    }
    const QDeadlineTimer deadline(10000);
    // Exiting early means failure, reported with nginx's output and error log; the first
    // successful connection means it is ready.
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            QFile log(prefix + u"/error.log"_s);
            error = u"nginx stopped: "_s + QString::fromLocal8Bit(m_process.readAll())
                + (log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString());
            return false;
        }
        QTcpSocket socket;
        // A fresh socket each round, given 200 ms to connect, then a 20 ms pause.
        socket.connectToHost(QHostAddress::LocalHost, m_port);
        if (socket.waitForConnected(200)) {
            return true;
        }
        QThread::msleep(20);
    }
    error = u"nginx did not answer within 10 s"_s;
    return false;
}

bool MakeTestCertificates(const QString &directory, QString &error)
{
    QFile extensions(directory + u"/server.ext"_s);
    if (!extensions.open(QIODevice::WriteOnly)) {
        error = extensions.errorString();
        return false;
    }
    extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:update.korvane.test\nbasicConstraints=CA:FALSE\n"
                     "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
    extensions.close();
    const QString openssl = u"openssl"_s;
    // P-256 EC keys; -nodes leaves them unencrypted so nginx can read them without a passphrase.
    const QStringList ec { u"-newkey"_s, u"ec"_s, u"-pkeyopt"_s, u"ec_paramgen_curve:P-256"_s, u"-nodes"_s };
    // Three steps chained by &&, so the first failure stops the rest and keeps its error: a
    // self-signed CA valid for 2 days, a server key with its request, then the CA signing that
    // request with the extensions. This leaves ca.crt, server.crt and server.key in `directory`.
    return Run(openssl,
               QStringList { u"req"_s, u"-x509"_s } + ec
                   + QStringList { u"-keyout"_s, u"ca.key"_s, u"-out"_s, u"ca.crt"_s, u"-days"_s, u"2"_s, u"-subj"_s,
                       u"/CN=Korvane Test CA"_s },
               directory, error)
        && Run(openssl,
            QStringList { u"req"_s } + ec
                + QStringList { u"-keyout"_s, u"server.key"_s, u"-out"_s, u"server.csr"_s, u"-subj"_s,
                    u"/CN=localhost"_s },
            directory, error)
        && Run(openssl,
            { u"x509"_s, u"-req"_s, u"-in"_s, u"server.csr"_s, u"-CA"_s, u"ca.crt"_s, u"-CAkey"_s, u"ca.key"_s,
                u"-CAcreateserial"_s, u"-out"_s, u"server.crt"_s, u"-days"_s, u"2"_s, u"-extfile"_s, u"server.ext"_s },
            directory, error);
}

} // namespace Korvane::Testing
