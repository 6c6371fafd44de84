#pragma once

#include "DownloadFile.h"
#include "DownloadSettings.h"
#include "FileDigest.h"
#include "NetworkTransfer.h"
#include "Services/DownloadServiceBase.h"
#include "Services/IDownloadResult.h"

#include <memory>

namespace Korvane::Kit {
class IDispatcherTimer;
}

namespace Korvane::Client::Services::Update {

class SignatureCheck;

// Downloads the file an update feed names over HTTP(S), in place of the simulated download.
//
// The bytes go into "<name>.part" beside the destination (DownloadFile, over PartialFile: the
// program's own file, locked while in use), brought by an HttpTransfer on a network thread of its
// own (NetworkTransfer), so that this thread only drives the states: Pause keeps the partial
// file and Start resumes it by range; Stop deletes it. Once every byte is there, the file on disk
// is read again (DownloadFile::Digest) and only when its size, SHA-256 and (with a signature
// check) signature match the feed's (FileDigest) is it renamed to its final name, never over an
// existing name, and reported Completed; any failure ends in Failed with a message, and a file
// that turned out wrong is deleted. The figures are published once a second, the speed averaged
// over the last few seconds. This class is the download's states and what moves them; the
// transfer, the file and the check are the parts it drives.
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
    enum class Handle { Close, KeepOpen };

    // False, having failed the download, when the feed lacks a signature it must carry.
    bool CheckFeedSignature();
    bool OpenPartialFile();
    // Every byte is there: the file on disk is checked, then named.
    void Finish();
    void Conclude(const std::optional<FileDigest> &digest, const QString &failure);
    void OnTick();
    void Fail(const QString &reason, PartialBytes bytes);
    // Cancels the transfer, the check and the tick; closes the partial file unless told to keep
    // it (open and locked) for a paused download.
    void Halt(Handle handle = Handle::Close);
    // Goes to Paused, keeping the partial file for later.
    void EnterPaused();
    // A line for the user: a server's words, a URL and a file name, shown as one plain line.
    // Waits for the file's writer to write what it was given; the transfer then counts what the
    // file holds.
    void SettleFile();
    // Start, once the final file an earlier run left is known to be there (`present`) or not.
    void OnFinalFileChecked(const QString &present);
    void Proceed();
    void SetPlainMessage(const QString &message);

    DownloadSettings m_settings;
    std::unique_ptr<SignatureCheck> m_signatureCheck;
    // Where the file went, and why the download failed, as last set (shown by status only).
    QString m_savedPath;
    QString m_failureReason;
    QString m_fileName;
    QString m_partialPath;
    // The last failure kept the partial file's bytes, which Restart (Stop, then Start) resumes.
    bool m_failedWithIntactBytes = false;

    // Made before the transfer's timers: a test's manual clock lists it first.
    std::unique_ptr<Kit::IDispatcherTimer> m_tickTimer;
    Kit::Subscription m_tick;
    DownloadFile m_file;
    NetworkTransfer m_transfer;
    // The final file an earlier run may have left, being checked; answers queued to m_context.
    std::unique_ptr<FinalFileCheck> m_finalFileCheck;
    QObject m_context;
};

} // namespace Korvane::Client::Services::Update
