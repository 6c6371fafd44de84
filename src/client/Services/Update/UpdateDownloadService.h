#pragma once

#include "Services/IDownloadResult.h"
#include "Services/DownloadServiceBase.h"
#include "UpdateFeed.h"
#include "Version.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Korvane::Client::Services::Update {

class FeedRequest;

// The update as the window runs it: reads the feed without holding up the window, compares its
// version with the one installed, and only then hands over to the download of its file, which it
// passes on unchanged from there. Until then Start does not apply (CanStart is false) and the
// message says how the check stands: being read, up to date, or why it failed (status Failed,
// from which Restart, that is Stop and Start, reads the feed again). It keeps one record of its
// own, which follows the download's.
class UpdateDownloadService final : public DownloadServiceBase, public IDownloadResult
{
public:
    enum class Stage {
        Idle, // stopped before the feed was read: Start reads it
        Checking, // the feed is being read
        CheckFailed, // it could not be read, or says nothing usable
        UpToDate, // its version is not newer than the installed one
        Ready, // the download was made and runs on its own
    };

    // The download of the file a feed names; null with one line in `error` when it cannot be made.
    using MakeDownload = std::function<std::shared_ptr<IDownloadService>(UpdateFeed feed, QString &error)>;

    struct Settings
    {
        // An http, https or file URL, or a local path.
        QString feed;
        // The installed version; without one, any version the feed offers is newer.
        std::optional<Version> currentVersion;
        // The feed's whole answer must come within this.
        std::chrono::milliseconds timeout = std::chrono::seconds(30);
    };

    // Begins reading the feed (its answer comes through the event loop).
    UpdateDownloadService(Settings settings, MakeDownload makeDownload);
    ~UpdateDownloadService() override;

    [[nodiscard]] bool CanStart() const override;

    void Start() override;
    void Pause() override;
    void Stop() override;

    [[nodiscard]] QString SavedFilePath() const override;
    [[nodiscard]] QString FailureReason() const override;
    [[nodiscard]] bool UpToDate() const override { return m_stage == Stage::UpToDate; }
    [[nodiscard]] QString InstalledVersion() const override;

    [[nodiscard]] Stage CurrentStage() const { return m_stage; }
    // The feed's version once it has been read; empty before.
    [[nodiscard]] QString OfferedVersion() const { return m_offered; }
    // The download made once the check passed; null before.
    [[nodiscard]] IDownloadService *Download() const { return m_download.get(); }

private:
    void Check();
    void OnFeed(std::optional<UpdateFeed> feed, const QString &error);
    void HandOver(std::shared_ptr<IDownloadService> download);
    void CopyFigures();
    void Enter(Stage stage, DownloadStatus status, const QString &message);

    Settings m_settings;
    MakeDownload m_makeDownload;
    Stage m_stage = Stage::Idle;
    QString m_offered;
    QString m_failure;
    std::unique_ptr<FeedRequest> m_request;
    std::shared_ptr<IDownloadService> m_download;
    std::vector<Kit::Subscription> m_subscriptions;
};

} // namespace Korvane::Client::Services::Update
