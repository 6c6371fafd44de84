#include "DesktopIntegration.h"

#include "ClientVersion.h"
#include "Models/DownloadStatistics.h"
#include "Services/IDownloadService.h"
#include "ViewModels/MainViewViewModel.h"

#include <Kit/Desktop/DesktopNotifier.h>
#include <Kit/Windows/WindowNotificationManager.h>

#include <QWindow>

#include <optional>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

using Services::DownloadStatus;

DesktopIntegration::DesktopIntegration(
    std::shared_ptr<Services::IDownloadService> download, std::function<QWindow *()> mainWindow)
    : m_download(std::move(download))
    , m_mainWindow(std::move(mainWindow))
    , m_launcherEntry(QString::fromLatin1(ClientDesktopFileName))
{
    m_progressChanged = m_download->ProgressChanged().Subscribe([this](Models::DownloadStatistics *) { ShowProgress(); });
    m_statusChanged = m_download->StatusChanged().Subscribe([this](DownloadStatus) { ShowProgress(); });
    m_downloadCompleted = m_download->DownloadCompleted().Subscribe([this] { OnDownloadCompleted(); });
    ShowProgress();
}

DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::ShowProgress()
{
    using State = Kit::LauncherEntry::ProgressState;
    const Models::DownloadStatistics *statistics = m_download->Statistics();
    std::optional<State> state;
    switch (m_download->Status()) {
    case DownloadStatus::Downloading:
        state = State::Normal;
        break;
    case DownloadStatus::Paused:
        state = State::Paused;
        break;
    case DownloadStatus::Failed:
        state = State::Error;
        break;
    case DownloadStatus::NotStarted:
    case DownloadStatus::Completed:
        break;
    }
    // An entry that cannot show a paused or failed download hides it (see LauncherEntry).
    if (!state || !statistics) {
        m_launcherEntry.ClearProgress();
        return;
    }
    m_launcherEntry.SetProgress(statistics->ProgressPercentage() / 100.0, *state);
}

void DesktopIntegration::OnDownloadCompleted()
{
    const QWindow *window = m_mainWindow ? m_mainWindow() : nullptr;
    if (window && window->isActive()) {
        return;
    }
    if (!m_notifier) {
        m_notifier = std::make_unique<Kit::DesktopNotifier>(Kit::DesktopNotifier::Identity{
            .AppName = u"Korvane Client"_s,
            .DesktopEntry = QString::fromLatin1(ClientDesktopFileName),
            .Icon = QString::fromLatin1(ClientDesktopFileName),
        });
    }
    const Kit::Notification toast = ViewModels::MainViewViewModel::CompletionNotification(m_download->Statistics());
    m_notifier->Notify(toast.Title, toast.Message, u"transfer.complete"_s);
}

} // namespace Korvane::Client
