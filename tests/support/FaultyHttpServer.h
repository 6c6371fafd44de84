#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

class QTcpSocket;

namespace Korvane::Testing {

// A small HTTP/1.1 server on the loopback interface that serves one file under any path and
// misbehaves on demand in ways a real server will not: it drops the connection mid-body, stalls,
// announces a wrong length, ignores ranges or sends wrong bytes. It honours "Range: bytes=N-"
// (with If-Range against its ETag) unless told otherwise. Runs in the test's own event loop.
class FaultyHttpServer final : public QObject
{
public:
    enum class Fault {
        None,
        DropMidBody, // half the body promised by Content-Length, then the connection closes
        Stall, // half the body, then nothing, with the connection kept open
        LengthTooLarge, // a Content-Length larger than the body, which is then sent and closed
        IgnoreRanges, // 200 and the whole body to every request
        WrongBytes, // the right length, with one byte changed
    };

    explicit FaultyHttpServer(QByteArray body, QObject *parent = nullptr);
    ~FaultyHttpServer() override;

    // The fault of each request in turn; the last one stays for all that follow.
    void SetFaults(QList<Fault> faults) { m_faults = std::move(faults); }
    [[nodiscard]] QUrl Url(const QString &path = QStringLiteral("/file.bin")) const;
    // Writes an unsigned update feed to `path` that names this server's file (version 12.0.1, its
    // size and its SHA-256); false when the file cannot be written.
    [[nodiscard]] bool WriteFeed(const QString &path) const;
    // Each request's head (request line and headers), in arrival order.
    [[nodiscard]] const QList<QByteArray> &Requests() const { return m_requests; }
    [[nodiscard]] static QByteArray ETag() { return QByteArrayLiteral("\"v1\""); }

private:
    void OnConnection();
    void Serve(QTcpSocket *socket, const QByteArray &head);

    QTcpServer m_server;
    QByteArray m_body;
    QList<Fault> m_faults;
    QList<QByteArray> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
};

} // namespace Korvane::Testing
