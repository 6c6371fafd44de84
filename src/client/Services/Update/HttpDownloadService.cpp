#include "HttpDownloadService.h"

#include "DisplayText.h"
#include "FileNames.h"
#include "Models/DownloadStatistics.h"
#include "SignatureCheck.h"

#include <Kit/Timing/DispatcherTimer.h>

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

HttpDownloadService::HttpDownloadService(DownloadSettings settings, std::unique_ptr<SignatureCheck> signatureCheck)
    : m_settings(std::move(settings))
    , m_signatureCheck(std::move(signatureCheck))
    , m_fileName(SafeFileName(m_settings.feed.fileUrl))
    , m_tickTimer(Kit::CreateDispatcherTimer())
    , m_file(m_settings.outputDirectory, m_fileName, m_signatureCheck.get())
    , m_transfer(m_settings, m_file,
          { .message = [this](const QString &message) { SetPlainMessage(message); },
              .complete = [this] { Finish(); },
              .failed = [this](const QString &reason, PartialBytes bytes) { Fail(reason, bytes); } })
{
    Figures().SetVersion(m_settings.feed.version);
    Figures().SetTotalBytesToReceive(m_settings.feed.size);

    m_partialPath = m_file.Path();
    SetInitialState(DownloadStatus::NotStarted,
        OneLine(u"%1 goes to %2"_s.arg(m_fileName, QDir::toNativeSeparators(m_settings.outputDirectory))));
    // A partial file that another run left shows what Start will resume from. Only its size is
    // looked at now (without following a link); Start opens it with every check.
    if (const QFileInfo leftover(m_partialPath); leftover.exists() && !leftover.isSymLink() && leftover.isFile() && leftover.size() > 0
        && leftover.size() <= m_settings.feed.size) {
        SetInitialState(DownloadStatus::Paused,
            OneLine(u"Paused; %1 is kept for later"_s.arg(QDir::toNativeSeparators(m_partialPath))));
        m_transfer.SetReceived(leftover.size());
        SetFigures(leftover.size(), 0);
    }

    m_tickTimer->SetInterval(Kit::TimeSpan::FromSeconds(1));
    m_tick = m_tickTimer->Tick().Subscribe([this] { OnTick(); });
}

HttpDownloadService::~HttpDownloadService()
{
    // The exchange ends before the file closes; the transfer's thread goes last, with its network.
    m_tickTimer->Stop();
    m_finalFileCheck.reset();
    m_transfer.Cancel();
    m_file.Suspend(m_transfer.LastModified());
    m_file.Close();
}

void HttpDownloadService::Start()
{
    if (Status() == DownloadStatus::Downloading) {
        Pause();
        return;
    }
    if (Status() != DownloadStatus::NotStarted && Status() != DownloadStatus::Paused) {
        return;
    }
    // Subscribers run inside the events raised here and may stop, pause or restart the download
    // before it is under way; then theirs is the last word (a restart has done all of this itself).
    const quint64 started = StatusChanges() + 1;
    const auto overtaken = [this, started] { return StatusChanges() != started; };
    ChangeStatus(DownloadStatus::Downloading);
    if (overtaken()) {
        return;
    }
    SetPlainMessage(u"Downloading %1"_s.arg(m_settings.feed.fileUrl.toDisplayString()));
    if (overtaken() || !CheckFeedSignature()) {
        return;
    }
    if (FinalFileMayBeInPlace(m_settings.outputDirectory, m_fileName, m_settings.feed)) {
        // Perhaps already downloaded, by an earlier run: its bytes are checked on a thread of
        // their own, and the download goes on from there.
        m_finalFileCheck = std::make_unique<FinalFileCheck>(&m_context, m_settings.outputDirectory, m_fileName,
            m_settings.feed, m_signatureCheck.get(), [this](const QString &present) { OnFinalFileChecked(present); });
        return;
    }
    Proceed();
}

void HttpDownloadService::OnFinalFileChecked(const QString &present)
{
    m_finalFileCheck.reset();
    if (Status() != DownloadStatus::Downloading) {
        return;
    }
    if (present.isEmpty()) {
        Proceed();
        return;
    }
    // Already downloaded, by an earlier run: nothing is fetched.
    const quint64 statusChanges = StatusChanges();
    m_transfer.SetReceived(m_settings.feed.size);
    SetFigures(m_settings.feed.size, 0);
    RaiseProgressChanged();
    if (StatusChanges() != statusChanges) {
        return;
    }
    m_savedPath = QDir::toNativeSeparators(present);
    ChangeStatus(DownloadStatus::Completed);
    SetPlainMessage(u"Saved to %1"_s.arg(m_savedPath));
    RaiseDownloadCompleted();
}

void HttpDownloadService::Proceed()
{
    const quint64 statusChanges = StatusChanges();
    const auto overtaken = [this, statusChanges] { return StatusChanges() != statusChanges; };
    if (!OpenPartialFile()) {
        return;
    }
    SetFigures(m_transfer.Received(), 0);
    RaiseProgressChanged();
    if (overtaken()) {
        return;
    }
    m_tickTimer->Start();
    if (m_transfer.Received() == m_settings.feed.size) {
        Finish();
    } else {
        m_transfer.Begin();
    }
}

void HttpDownloadService::Pause()
{
    if (Status() != DownloadStatus::Downloading) {
        return;
    }
    // The partial file stays open and locked: it is still this download's.
    Halt(Handle::KeepOpen);
    EnterPaused();
}

void HttpDownloadService::Stop()
{
    if (Status() == DownloadStatus::Failed && m_failedWithIntactBytes) {
        // Restart after a failure that left intact bytes (a lost connection, a stall, a server's
        // error): they stay, and Start resumes them by range, If-Range guarding against a file
        // that changed meanwhile.
        m_failedWithIntactBytes = false;
        EnterPaused();
        return;
    }
    Halt(Handle::KeepOpen);
    m_file.Remove();
    m_transfer.Forget();
    m_transfer.SetReceived(0);
    ChangeStatus(DownloadStatus::NotStarted);
    SetPlainMessage(u"%1 goes to %2"_s.arg(m_fileName, QDir::toNativeSeparators(m_settings.outputDirectory)));
    ResetFigures();
}

void HttpDownloadService::EnterPaused()
{
    ChangeStatus(DownloadStatus::Paused);
    SetPlainMessage(u"Paused; %1 is kept for later"_s.arg(QDir::toNativeSeparators(m_partialPath)));
    SetFigures(m_transfer.Received(), 0);
    RaiseProgressChanged();
}

bool HttpDownloadService::CheckFeedSignature()
{
    if (!m_signatureCheck) {
        return true;
    }
    // Known before a byte is fetched.
    const UpdateFeed &feed = m_settings.feed;
    if (feed.signature.isEmpty()) {
        Fail(u"the feed carries no signature, and one is required"_s, PartialBytes::Keep);
        return false;
    }
    if (feed.feedSignature.isEmpty()) {
        Fail(u"the feed carries no signature of its version and file (\"feedSignature\"), and one is required"_s,
            PartialBytes::Keep);
        return false;
    }
    if (!m_signatureCheck->VerifyMessage(feed.CanonicalForm(), feed.feedSignature)) {
        Fail(u"the feed's signature of its version and file does not match: it may offer an old or another file "
             "as version %1"_s.arg(feed.version),
            PartialBytes::Keep);
        return false;
    }
    return true;
}

bool HttpDownloadService::OpenPartialFile()
{
    QString error;
    if (!m_file.Open(error)) {
        Fail(error, PartialBytes::Keep);
        return false;
    }
    qint64 size = m_file.Size();
    if (size > m_settings.feed.size) {
        if (!m_file.Truncate(0, error)) {
            Fail(error, PartialBytes::Keep);
            return false;
        }
        size = 0;
    }
    m_transfer.Resume(size);
    return true;
}

void HttpDownloadService::OnTick()
{
    m_transfer.Sample();
    SetFigures(m_transfer.Received(), m_transfer.BytesPerSecond());
    RaiseProgressChanged();
}

void HttpDownloadService::Finish()
{
    // The transfer is over; the tick goes on while the file is checked.
    m_transfer.Cancel();
    m_file.Digest(m_settings.feed.size, m_settings.feed.signature,
        [this](const std::optional<FileDigest> &digest, const QString &failure) { Conclude(digest, failure); });
}

void HttpDownloadService::Conclude(const std::optional<FileDigest> &digest, const QString &failure)
{
    if (!digest) {
        // The partial file keeps the whole pieces written (after a full disk too).
        Fail(failure, PartialBytes::Keep);
        return;
    }
    m_transfer.Distrust();
    if (const QString mismatch = Mismatch(m_settings.feed, *digest); !mismatch.isEmpty()) {
        Fail(mismatch, PartialBytes::Delete);
        return;
    }
    QString target;
    QString error;
    if (!m_file.Publish(target, error)) {
        Fail(error, PartialBytes::Keep);
        return;
    }
    Halt();
    m_transfer.Forget();
    SetFigures(m_transfer.Received(), m_transfer.BytesPerSecond());
    RaiseProgressChanged();
    // A subscriber may have stopped or restarted the download from inside ProgressChanged: the
    // file is saved, but the download they asked for is not a completed one. (One paused there
    // still holds every byte, and completes. One restarted there has completed already, from the
    // file now in place.)
    if (m_transfer.Received() != m_settings.feed.size || Status() == DownloadStatus::Completed) {
        return;
    }
    m_savedPath = QDir::toNativeSeparators(target);
    ChangeStatus(DownloadStatus::Completed);
    SetPlainMessage(u"Saved to %1"_s.arg(m_savedPath));
    RaiseDownloadCompleted();
}

void HttpDownloadService::SettleFile()
{
    if (m_file.Settle()) {
        m_transfer.Settled(m_file.Size());
    }
}

void HttpDownloadService::Fail(const QString &reason, PartialBytes bytes)
{
    // What was received is written first (or, after a failed write, the file holds what it holds).
    SettleFile();
    if (bytes == PartialBytes::Keep && m_file.IsOpen() && m_file.Size() == 0) {
        // Nothing worth keeping: an attempt that failed before its first byte leaves no file.
        bytes = PartialBytes::Delete;
    }
    m_failedWithIntactBytes = bytes == PartialBytes::Keep && m_transfer.Received() > 0;
    Halt(bytes == PartialBytes::Delete ? Handle::KeepOpen : Handle::Close);
    if (bytes == PartialBytes::Delete) {
        m_file.Remove();
        m_transfer.Forget();
    }
    Figures().SetSpeed(0);
    const quint64 statusChanges = StatusChanges();
    RaiseProgressChanged();
    // A subscriber that stopped, paused or restarted the download from inside ProgressChanged
    // has the last word.
    if (StatusChanges() != statusChanges) {
        return;
    }
    m_failureReason = OneLine(reason);
    ChangeStatus(DownloadStatus::Failed);
    SetPlainMessage(u"Download failed: %1"_s.arg(reason));
}

void HttpDownloadService::Halt(Handle handle)
{
    m_tickTimer->Stop();
    m_finalFileCheck.reset();
    m_transfer.Cancel();
    SettleFile();
    m_file.Suspend(m_transfer.LastModified());
    if (handle == Handle::Close) {
        m_file.Close();
    }
}

void HttpDownloadService::SetPlainMessage(const QString &text)
{
    SetMessage(OneLine(text));
}

} // namespace Korvane::Client::Services::Update
