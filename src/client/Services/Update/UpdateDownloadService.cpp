/*
 * Runs an update in two phases. It reads the feed through a FeedRequest and compares the feed's
 * version with the one installed. When the feed's version is newer, it builds the real download
 * through the injected factory, then forwards that download's events and figures. m_stage decides
 * where calls go: in Ready, Start, Pause and Stop reach the download; before that they restart or
 * drop the feed check. Enter is the one place where stage, status and message change together, and
 * the constructor starts a check at once.
 */
#include "UpdateDownloadService.h"

#include "FeedRequest.h"
#include "Models/DownloadStatistics.h"

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

UpdateDownloadService::UpdateDownloadService(Settings settings, MakeDownload makeDownload)
    : m_settings(std::move(settings))
    , m_makeDownload(std::move(makeDownload))
{
    Check();
}

UpdateDownloadService::~UpdateDownloadService()
{
    // Emptied in the destructor's body, which runs before any member is destroyed; the
    // subscriptions hold lambdas that capture this.
    m_subscriptions.clear();
}

bool UpdateDownloadService::CanStart() const
{
    // Idle can begin a new check and Ready leaves the choice to the download; checking, failed and
    // up-to-date stages refuse.
    switch (m_stage) {
    case Stage::Idle:
        return true;
    case Stage::Ready:
        // Safe to dereference: only HandOver enters Ready, and it sets m_download first.
        return m_download->CanStart();
    case Stage::Checking:
    case Stage::CheckFailed:
    case Stage::UpToDate:
        break;
    }
    return false;
}

QString UpdateDownloadService::InstalledVersion() const
{
    // An empty string when the installed version is not known.
    return m_settings.currentVersion ? m_settings.currentVersion->ToString() : QString();
}

void UpdateDownloadService::Start()
{
    if (m_stage == Stage::Ready) {
        m_download->Start();
    } else if (m_stage == Stage::Idle) {
        Check();
    }
}

void UpdateDownloadService::Pause()
{
    if (m_stage == Stage::Ready) {
        m_download->Pause();
    }
}

void UpdateDownloadService::Stop()
{
    if (m_stage == Stage::Ready) {
        m_download->Stop();
        return;
    }
    // A check that hangs, failed or found nothing newer: Start reads the feed again.
    m_request.reset();
    Enter(Stage::Idle, DownloadStatus::NotStarted, Message());
}

QString UpdateDownloadService::SavedFilePath() const
{
    // Null before a download exists, or when it does not implement IDownloadResult; the
    // dynamic_cast of a null pointer gives null, hence an empty path.
    const auto *result = dynamic_cast<const IDownloadResult *>(m_download.get());
    return result ? result->SavedFilePath() : QString();
}

QString UpdateDownloadService::FailureReason() const
{
    // A failure of the feed check is kept here; a download's own failure is asked of the download.
    if (m_stage == Stage::CheckFailed) {
        return m_failure;
    }
    const auto *result = dynamic_cast<const IDownloadResult *>(m_download.get());
    return result ? result->FailureReason() : QString();
}

void UpdateDownloadService::Check()
{
    m_failure.clear();
    // Assigning destroys any earlier request still held; its callback reaches OnFeed.
    m_request = std::make_unique<FeedRequest>(m_settings.feed, m_settings.timeout,
        [this](std::optional<UpdateFeed> feed, const QString &error) { OnFeed(std::move(feed), error); });
    Enter(Stage::Checking, DownloadStatus::NotStarted, u"Checking for an update: %1"_s.arg(m_settings.feed));
}

void UpdateDownloadService::OnFeed(std::optional<UpdateFeed> feed, const QString &error)
{
    // Gone at the next turn of the event loop: this runs inside one of its callbacks.
    m_request.release()->deleteLater();
    if (!feed) {
        m_failure = error;
        Enter(Stage::CheckFailed, DownloadStatus::Failed, u"Update check failed: "_s + error);
        return;
    }
    m_offered = feed->version;
    // The offered version is shown even when the check then fails or finds nothing newer.
    Figures().SetVersion(m_offered);
    switch (CheckVersion(m_offered, m_settings.currentVersion)) {
    case VersionCheck::Malformed:
        m_failure = u"the update feed's version \"%1\" is not a version"_s.arg(m_offered);
        Enter(Stage::CheckFailed, DownloadStatus::Failed, u"Update check failed: "_s + m_failure);
        return;
    case VersionCheck::UpToDate:
        Enter(Stage::UpToDate, DownloadStatus::NotStarted,
            u"Up to date: the update's version %1 is not newer than %2, the one installed"_s.arg(m_offered,
                InstalledVersion()));
        return;
    case VersionCheck::Newer:
        break;
    }
    QString failure;
    // The feed is moved into the factory, which returns null and fills `failure` when it cannot
    // build a download.
    std::shared_ptr<IDownloadService> download = m_makeDownload(std::move(*feed), failure);
    if (!download) {
        m_failure = failure;
        Enter(Stage::CheckFailed, DownloadStatus::Failed, u"Download failed: "_s + failure);
        return;
    }
    HandOver(std::move(download));
}

void UpdateDownloadService::HandOver(std::shared_ptr<IDownloadService> download)
{
    m_download = std::move(download);
    // The download's events are relayed through these subscriptions: progress copies the figures
    // first, so listeners read current numbers.
    m_subscriptions.push_back(m_download->ProgressChanged().Subscribe([this](Models::DownloadStatistics *) {
        CopyFigures();
        RaiseProgressChanged();
    }));
    m_subscriptions.push_back(
        m_download->StatusChanged().Subscribe([this](DownloadStatus status) { ChangeStatus(status); }));
    m_subscriptions.push_back(m_download->DownloadCompleted().Subscribe([this] { RaiseDownloadCompleted(); }));
    m_subscriptions.push_back(
        m_download->MessageChanged().Subscribe([this](const QString &message) { SetMessage(message); }));
    // Copied once now, so the figures match the download before its first event.
    CopyFigures();
    RaiseProgressChanged();
    // Ready is entered with the download's own status and message, not reset ones, so both show
    // the state it is already in.
    Enter(Stage::Ready, m_download->Status(), m_download->Message());
}

void UpdateDownloadService::CopyFigures()
{
    const Models::DownloadStatistics &from = *m_download->Statistics();
    Models::DownloadStatistics &to = Figures();
    to.SetVersion(from.Version());
    to.SetTotalBytesToReceive(from.TotalBytesToReceive());
    to.SetBytesReceived(from.BytesReceived());
    to.SetProgressPercentage(from.ProgressPercentage());
    to.SetSpeed(from.Speed());
    to.SetRemaining(from.Remaining());
}

void UpdateDownloadService::Enter(Stage stage, DownloadStatus status, const QString &message)
{
    m_stage = stage;
    // Status first, then message, for every change of stage.
    ChangeStatus(status);
    SetMessage(message);
}

} // namespace Korvane::Client::Services::Update
