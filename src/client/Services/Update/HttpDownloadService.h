#pragma once

#include "PartialFile.h"
#include "Services/IDownloadResult.h"
#include "Services/DownloadServiceBase.h"
#include "DownloadWriter.h"
#include "TransferRate.h"
#include "UpdateFeed.h"

#include <Kit/Timing/DispatcherTimer.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;

namespace Korvane::Client::Services::Update {

class SignatureCheck;

// What a real download needs to know besides its feed.
struct DownloadSettings
{
    UpdateFeed feed;
    // Where the finished file goes; created when missing.
    QString outputDirectory;
    // A transfer that brings no byte for this long fails.
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(30);
    // A lost connection is tried again after each of these delays in turn, then the download fails.
    // A lost connection that brought no byte beyond the furthest point so far uses one of them.
    std::vector<std::chrono::milliseconds> retryDelays
        = { std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4) };
    // Requests per Start, the first one included, however much each brought.
    int maxAttempts = 20;
    // A transfer that averages less than this over `rateWindow` fails, however steadily it drips.
    qint64 minimumBytesPerSecond = 1024;
    std::chrono::milliseconds rateWindow = std::chrono::seconds(60);
};

// Downloads the file an update feed names over HTTP(S), in place of the simulated download.
//
// The bytes go into "<name>.part" beside the destination (see PartialFile: the program's own file,
// locked while in use). Pause keeps the partial file and Start resumes it with a range request
// (If-Range with the server's validator, so a file that changed on the server comes whole, never
// spliced; a server that ignores ranges sends it whole too, and the partial file starts over).
// Stop deletes the partial file. Once every byte is there, the file on disk is read again and
// only when its size, SHA-256 and (with a signature check) signature match is it renamed to its
// final name, never over an existing name, and reported Completed; any failure ends in Failed
// with a message, and a file that turned out wrong is deleted. Every transfer is bounded: by a
// stall timeout, a minimum average rate, retries that only progress past the furthest byte so
// far renews, a cap on requests and one on the bytes fetched. The figures are published once a
// second, the speed averaged over the last few seconds.
class HttpDownloadService final : public DownloadServiceBase, public IDownloadResult
{
public:
    // `signatureCheck`, when given, makes both of the feed's signatures mandatory: of the file's
    // bytes, and of what the feed says about it (checked on Start, before anything is fetched).
    explicit HttpDownloadService(DownloadSettings settings, std::unique_ptr<SignatureCheck> signatureCheck = nullptr);
    // Cancels the transfer but keeps the partial file for the next run.
    ~HttpDownloadService() override;

    // From NotStarted or Paused; while downloading, pauses. After Completed or Failed it does
    // nothing: Restart (Stop, then Start) begins again, from the partial file's bytes when the
    // failure left them intact.
    void Start() override;
    void Pause() override;
    // Cancels, deletes the partial file and resets the figures; after a failure that kept the
    // partial file intact, keeps it instead and goes to Paused, so that Start resumes it.
    void Stop() override;

    [[nodiscard]] QString SavedFilePath() const override
    {
        return Status() == DownloadStatus::Completed ? m_savedPath : QString();
    }
    [[nodiscard]] QString FailureReason() const override
    {
        return Status() == DownloadStatus::Failed ? m_failureReason : QString();
    }

    // The partial file's path; the final file's is SavedFilePath() once Completed.
    [[nodiscard]] QString PartialFilePath() const { return m_partialPath; }

private:
    enum class Partial { Keep, Delete };

    enum class Handle { Close, KeepOpen };

    // The final file an earlier run left in the output directory, when it is a regular file with
    // the feed's size, SHA-256 and (with a signature check) signature; empty otherwise. Read
    // whole, at most the feed's size.
    [[nodiscard]] QString PresentFinalFile();
    bool OpenPartialFile();
    void SendRequest();
    bool CheckResponseHeaders();
    // Handles what the reply holds, up to a bound per event; false when some is left for later.
    bool OnReadyRead();
    void OnFinished();
    void OnStallCheck();
    void OnRateCheck();
    void OnTick();
    void RetryOrFail(const QString &reason);
    // Every byte is there: the file on disk is checked, a piece per event, then named.
    void Finish();
    // The writer has news: a buffer free again, a failed write, or the file checked.
    void OnWriterWake();
    void Conclude();
    void Fail(const QString &reason, Partial partial);
    // Cancels the transfer, the check, their timers and the tick; closes the partial file unless
    // told to keep it (open and locked) for a paused download.
    void Halt(Handle handle = Handle::Close);
    void DropReply();
    // Stops the writer, once what it was handed is written; m_received is then what the file holds.
    void StopWriter();
    // A line for the user: a server's words, a URL and a file name, shown as one plain line.
    void SetPlainMessage(const QString &message);
    [[nodiscard]] TransferRate::Clock Now() const;

    DownloadSettings m_settings;
    std::unique_ptr<SignatureCheck> m_signatureCheck;
    // Where the file went, and why the download failed, as last set (shown by status only).
    QString m_savedPath;
    QString m_failureReason;

    QString m_fileName;
    QString m_partialPath;
    std::unique_ptr<PartialFile> m_partial;
    // Writes and hashes the bytes on threads of its own; stopped before the partial file is
    // closed, truncated, deleted or renamed.
    std::unique_ptr<DownloadWriter> m_writer;
    // The size the partial file had when this object last wrote it; -1 when its bytes are not
    // known to be this object's (another run's, or never written).
    qint64 m_knownBytes = -1;
    qint64 m_received = 0;
    // The furthest m_received reached since Start: a retry that gets past it renews the retries.
    qint64 m_highWater = 0;
    // Bytes that came over the network since Start, and at the last rate check.
    qint64 m_fetched = 0;
    qint64 m_fetchedAtRateCheck = 0;
    int m_attempts = 0;
    qint64 m_requestOffset = 0;
    // The server's strong ETag or Last-Modified for the bytes in the partial file.
    QByteArray m_validator;
    // The server's Last-Modified of those bytes, kept as the partial file's time.
    QDateTime m_lastModified;
    // Every buffer of the writer is taken: reading the reply waits for its wake.
    bool m_waitingForBuffer = false;
    // The reply finished while reading it waited.
    bool m_finishWaits = false;
    // The transfer is complete and the writer is checking the file.
    bool m_checking = false;

    // Made on the first Start: the default mode never creates a network object.
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply *m_reply = nullptr;
    // Counts the requests, so that work queued for one is dropped once another has replaced it.
    quint64 m_requestSerial = 0;
    bool m_headersChecked = false;
    size_t m_retriesUsed = 0;
    bool m_retrying = false;
    // The last failure kept the partial file's bytes, which Restart (Stop, then Start) resumes.
    bool m_failedWithIntactBytes = false;

    QElapsedTimer m_clock;
    TransferRate::Clock m_lastDataAt {};
    TransferRate m_rate;
    std::unique_ptr<Kit::IDispatcherTimer> m_tickTimer;
    Kit::Subscription m_tick;
    QTimer m_stallTimer;
    QTimer m_rateTimer;
    QTimer m_retryTimer;
};

} // namespace Korvane::Client::Services::Update
