#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>

#include <functional>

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
        IgnoreRangesAndDrop, // 200 and the first half of the whole body, then the connection closes
        IgnoreRangesDropLater, // 200 and n sixteenths of the whole body to the n-th request, then closes
        Drip, // one byte of the body every 50 ms
        EndlessHeader, // a header line that never ends, 4 KiB every 10 ms
        HostileReason, // 404 with a reason phrase of markup, an image URL and a right-to-left override
    };

    explicit FaultyHttpServer(QByteArray body, QObject *parent = nullptr);
    ~FaultyHttpServer() override;

    // The fault of each request in turn; the last one stays for all that follow.
    void SetFaults(QList<Fault> faults) { m_faults = std::move(faults); }
    // What to answer instead, whatever the faults: the bytes `respond` gives for the request's
    // head and its number (from 0), head and body as they go on the wire; the connection closes
    // after them. For answers no fault names (a status, a Content-Range of one's own).
    using Responder = std::function<QByteArray(const QByteArray &head, qsizetype index)>;
    void SetResponder(Responder respond) { m_respond = std::move(respond); }
    [[nodiscard]] QUrl Url(const QString &path = QStringLiteral("/file.bin")) const;
    // Writes an unsigned update feed to `path` that names this server's file (version 12.0.1, its
    // size and its SHA-256); false when the file cannot be written.
    [[nodiscard]] bool WriteFeed(const QString &path) const;
    // Each request's head (request line and headers), in arrival order.
    [[nodiscard]] const QList<QByteArray> &Requests() const { return m_requests; }
    [[nodiscard]] static QByteArray ETag() { return QByteArrayLiteral("\"v1\""); }
    // Connections the client has not closed yet.
    [[nodiscard]] int OpenConnections() const { return m_open; }
    // Every request that did not ask for a file of this server (an image a reason phrase names).
    [[nodiscard]] int StrayRequests() const { return m_stray; }

private:
    void OnConnection();
    void Serve(QTcpSocket *socket, const QByteArray &head);

    QTcpServer m_server;
    QByteArray m_body;
    QList<Fault> m_faults;
    Responder m_respond;
    QList<QByteArray> m_requests;
    QHash<QTcpSocket *, QByteArray> m_pending;
    int m_open = 0;
    int m_stray = 0;
};

} // namespace Korvane::Testing
