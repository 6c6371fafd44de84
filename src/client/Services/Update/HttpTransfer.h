#pragma once

#include "DownloadFile.h"
#include "DownloadSettings.h"

#include <Kit/Core/Event.h>

#include <QByteArray>
#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace Korvane::Kit {
class IDispatcherTimer;
}

namespace Korvane::Client::Services::Update {

// The HTTP exchange of a download: requests the feed's file over HTTP/1.1 and appends what comes
// to the DownloadFile, from the bytes it already holds on (a range request, If-Range with the
// server's validator for them, so a file changed on the server comes whole, never spliced; a
// server that ignores ranges sends it whole too, and the file starts over). It checks every
// answer's status, range and length against the feed, and bounds the exchange: a stall timeout,
// a minimum average rate, retries of a lost connection that only progress past the furthest byte
// so far renews, a cap on requests and one on the bytes fetched. Its timers are the kit's
// (CreateDispatcherTimer) and its time Kit::SteadyNow, so a test's manual clock drives them.
//
// It works on the thread that begins it: its timers and its network are made there, on the first
// Begin, and every call but Received() comes from that thread (see NetworkTransfer, which runs it
// on a thread of its own). It reports through its handlers, each the last thing it does before
// returning: after one, the transfer may have been cancelled, or even begun again, by whoever it
// told.
class HttpTransfer
{
public:
    struct Handlers
    {
        // A line for the user: a lost connection and its retry, then the download going on.
        std::function<void(const QString &message)> message;
        // Every byte of the file is there.
        std::function<void()> complete;
        // The transfer failed, for `reason`; what to do with the bytes written.
        std::function<void(const QString &reason, PartialBytes bytes)> failed;
    };

    // `settings` and `file` outlive the transfer. The file's write handlers are the transfer's
    // OnRoom and OnWriteFailed.
    HttpTransfer(const DownloadSettings &settings, DownloadFile &file, Handlers handlers);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    // The file was just opened and holds `bytes`: the transfer goes on from them, and the speed
    // is counted from here. Bytes this transfer did not write (another run's, or changed since)
    // are guarded by the file's time, which Cancel sets to the server's for the bytes it wrote.
    void Resume(qint64 bytes);
    // Sends the first request of a Start: the retries, the requests and the bytes fetched count
    // from here, and so does the rate check.
    void Begin();
    // Ends the exchange at once: no request, timer or connection is left (the network manager
    // goes, and with it any connection Qt's thread would go on reading). The bytes written and
    // their validator stay for Resume.
    void Cancel();
    // The bytes written are not known to be the transfer's any more: the next Resume treats any
    // as another run's.
    void Distrust() { m_knownBytes = -1; }
    // The bytes written are gone: Distrust, and their validator goes too.
    void Forget();
    // The bytes in the file while it is closed: those another run left, or none once deleted.
    void SetReceived(qint64 bytes) { m_received.store(bytes, std::memory_order_relaxed); }
    // The file's writer stopped with `bytes` written: what was received beyond them (not yet
    // written, or lost to a failed write) is fetched again.
    void Settled(qint64 bytes)
    {
        m_received.store(bytes, std::memory_order_relaxed);
        if (m_knownBytes >= 0) {
            m_knownBytes = bytes;
        }
    }

    // The bytes in the file, as far as the transfer knows; read from any thread.
    [[nodiscard]] qint64 Received() const { return m_received.load(std::memory_order_relaxed); }
    // How often the file started over from its first byte (a server that ignored the range):
    // the speed counts from there. Read from any thread.
    [[nodiscard]] quint64 StartsOver() const { return m_startsOver.load(std::memory_order_relaxed); }
    // The server's Last-Modified of the bytes written; invalid when unknown.
    [[nodiscard]] QDateTime LastModified() const { return m_lastModified; }

    // What the file's writer tells: a buffer is free again; a write failed.
    void OnRoom();
    void OnWriteFailed(const QString &error) { Fail(error, PartialBytes::Keep); }

private:
    void SendRequest();
    bool CheckResponseHeaders();
    // Handles what the reply holds, up to a bound per event; false when some is left for later.
    bool OnReadyRead();
    void OnFinished();
    void OnStallCheck();
    void OnRateCheck();
    void RetryOrFail(const QString &reason);
    void Fail(const QString &reason, PartialBytes bytes);
    void DropReply();
    void MakeTimers();
    [[nodiscard]] static std::chrono::milliseconds Now();

    const DownloadSettings &m_settings;
    DownloadFile &m_file;
    Handlers m_handlers;

    // The size the file had when this transfer last wrote it; -1 when its bytes are not known to
    // be this transfer's (another run's, or never written).
    qint64 m_knownBytes = -1;
    // Written on the transfer's thread, read by the window's tick too.
    std::atomic<qint64> m_received = 0;
    std::atomic<quint64> m_startsOver = 0;
    // The furthest m_received reached since Begin: a retry that gets past it renews the retries.
    qint64 m_highWater = 0;
    // Bytes that came over the network since Begin, and at the last rate check.
    qint64 m_fetched = 0;
    qint64 m_fetchedAtRateCheck = 0;
    int m_attempts = 0;
    qint64 m_requestOffset = 0;
    // The server's strong ETag or Last-Modified for the bytes in the file.
    QByteArray m_validator;
    // The server's Last-Modified of those bytes, kept as the file's time.
    QDateTime m_lastModified;
    // Every buffer of the file's writer was taken: reading the reply waits for room.
    bool m_waitingForRoom = false;
    // The reply finished while reading it waited.
    bool m_finishWaits = false;

    // Made on the first request: the default mode never creates a network object.
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    // Counts the requests, so that work queued for one is dropped once another has replaced it.
    quint64 m_requestSerial = 0;
    bool m_headersChecked = false;
    size_t m_retriesUsed = 0;
    bool m_retrying = false;

    std::chrono::milliseconds m_lastDataAt {};
    // Made on the first Begin, on the thread that runs the transfer.
    std::unique_ptr<Kit::IDispatcherTimer> m_stallTimer;
    std::unique_ptr<Kit::IDispatcherTimer> m_rateTimer;
    std::unique_ptr<Kit::IDispatcherTimer> m_retryTimer;
    std::vector<Kit::Subscription> m_subscriptions;
};

} // namespace Korvane::Client::Services::Update
