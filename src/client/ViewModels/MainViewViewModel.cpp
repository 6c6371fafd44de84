/*
 * Keeps the main view's properties and commands in step with one download service. The constructor
 * subscribes to the service's four events and then reads its current figures, status and message.
 * Each setter raises its own signal only on a real change. Whether Start applies depends on both
 * the status and the service's own CanStart, which is re-read on every status or message event
 * because it can change while the status stays the same. The saved folder is recomputed from
 * status and message, and a completed download shows a toast in the window found at construction.
 */
#include "MainViewViewModel.h"

#include "Models/DownloadStatistics.h"
#include "Models/PropertyNames.h"
#include "Platform/FileManager.h"
#include "Services/IDownloadResult.h"
#include "Services/IDownloadService.h"

#include <Kit/App/Application.h>
#include <Kit/App/ApplicationLifetime.h>
#include <Kit/Core/RelayCommand.h>
#include <Kit/TopLevel/WindowNotificationManager.h>

#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace Korvane::Client::ViewModels {

using Models::PropertyName;
using Services::DownloadStatus;

MainViewViewModel::MainViewViewModel(std::shared_ptr<Services::IDownloadService> downloadService)
    : m_downloadService(std::move(downloadService))
{
    // The window is looked up once. Without one the manager is created but never installed.
    QQuickWindow *topLevel = ResolveDefaultTopLevel();
    m_notificationManager = new Kit::WindowNotificationManager(this);
    if (topLevel) {
        m_notificationManager->Install(topLevel);
    }

    // Each subscription is kept in a member, so it lasts exactly as long as the view model.
    m_progressChanged = m_downloadService->ProgressChanged().Subscribe(
        [this](Models::DownloadStatistics *statistics) { SetStatistics(statistics); });
    m_statusChanged =
        m_downloadService->StatusChanged().Subscribe([this](DownloadStatus status) { SetStatus(status); });
    m_downloadCompleted = m_downloadService->DownloadCompleted().Subscribe([this] { OnDownloadCompleted(); });
    m_messageChanged =
        m_downloadService->MessageChanged().Subscribe([this](const QString &message) { SetMessage(message); });

    // Reading the current values here puts the view model in step with the service without waiting
    // for its next event.
    SetStatistics(m_downloadService->Statistics());
    SetStatus(m_downloadService->Status());
    SetMessage(m_downloadService->Message());
}

MainViewViewModel::~MainViewViewModel() = default;

void MainViewViewModel::SetStatus(DownloadStatus status)
{
    // An unchanged status still re-checks the service's CanStart, since readiness can change on
    // its own.
    if (!SetProperty(m_status, status, std::equal_to<>(), {Models::NotificationOf(PropertyName::Status)})) {
        FollowServiceReadiness();
        return;
    }
    // m_serviceReady is refreshed before the commands re-query, so CanStart sees the new value.
    m_serviceReady = m_downloadService->CanStart();
    Q_EMIT StatusChanged();
    StartCommand()->RaiseCanExecuteChanged();
    StopCommand()->RaiseCanExecuteChanged();
    // Runs after m_status is set, because the saved file depends on it.
    FollowSavedFile();
}

void MainViewViewModel::SetStatistics(Models::DownloadStatistics *statistics)
{
    if (SetProperty(m_statistics, statistics, std::equal_to<>(), {Models::NotificationOf(PropertyName::Statistics)})) {
        Q_EMIT StatisticsChanged();
    }
}

void MainViewViewModel::SetMessage(const QString &message)
{
    if (SetProperty(m_message, message, std::equal_to<>(), {Models::NotificationOf(PropertyName::Message)})) {
        Q_EMIT MessageChanged();
    }
    // These run even when the message is unchanged, because the service may change readiness or
    // its saved path alongside a message.
    FollowServiceReadiness();
    FollowSavedFile();
}

void MainViewViewModel::FollowSavedFile()
{
    // A service that writes a file says where it went once Completed (IDownloadResult).
    const auto *result = dynamic_cast<const Services::IDownloadResult *>(m_downloadService.get());
    // The saved file is known only when the service implements IDownloadResult and the status is
    // Completed. Otherwise it is empty, which clears the folder.
    const QString file = result && m_status == DownloadStatus::Completed ? result->SavedFilePath() : QString();
    // Returning early when nothing changed avoids raising OpenFolderCommand needlessly.
    if (file == m_savedFile) {
        return;
    }
    m_savedFile = file;
    if (SetProperty(m_savedFolder, Platform::ContainingFolder(file), std::equal_to<>(),
            {Models::NotificationOf(PropertyName::SavedFolder)})) {
        Q_EMIT SavedFolderChanged();
    }
    // Raised on every change of the file, even when the folder text stays the same.
    OpenFolderCommand()->RaiseCanExecuteChanged();
}

void MainViewViewModel::FollowServiceReadiness()
{
    // Whether the service lets Start apply changes with its status or message (see
    // IDownloadService); the simulated download always does.
    if (const bool ready = m_downloadService->CanStart(); ready != m_serviceReady) {
        m_serviceReady = ready;
        StartCommand()->RaiseCanExecuteChanged();
    }
}

bool MainViewViewModel::CanStart() const
{
    // NotStarted, Downloading or Paused; any value outside 0 to 2 is not startable. A service
    // that is not ready (an update still being checked, or none to fetch) is not either.
    return static_cast<quint32>(m_status) <= 2u && m_serviceReady;
}

bool MainViewViewModel::CanStop() const
{
    // Downloading or Paused.
    return static_cast<quint32>(m_status) - 1u <= 1u;
}

Kit::RelayCommand *MainViewViewModel::StartCommand()
{
    if (!m_startCommand) {
        // Parented to the view model, so it is deleted with it.
        m_startCommand = new Kit::RelayCommand([this] { Start(); }, [this] { return CanStart(); }, this);
    }
    return m_startCommand;
}

Kit::RelayCommand *MainViewViewModel::StopCommand()
{
    if (!m_stopCommand) {
        m_stopCommand = new Kit::RelayCommand([this] { Stop(); }, [this] { return CanStop(); }, this);
    }
    return m_stopCommand;
}

Kit::RelayCommand *MainViewViewModel::RestartCommand()
{
    if (!m_restartCommand) {
        // No condition is passed, so its availability does not follow the status.
        m_restartCommand = new Kit::RelayCommand([this] { Restart(); }, {}, this);
    }
    return m_restartCommand;
}

Kit::RelayCommand *MainViewViewModel::OpenFolderCommand()
{
    if (!m_openFolderCommand) {
        m_openFolderCommand = new Kit::RelayCommand(
            [this] {
                // Checked again here, so an execute call that ignores CanExecute does nothing
                // without a file.
                if (!m_savedFile.isEmpty()) {
                    Platform::OpenContainingFolder(m_savedFile);
                }
            },
            [this] { return !m_savedFile.isEmpty(); }, this);
    }
    return m_openFolderCommand;
}

QQuickWindow *MainViewViewModel::ResolveDefaultTopLevel()
{
    const Kit::Application *application = Kit::Application::Current();
    if (!application) {
        return nullptr;
    }
    Kit::IApplicationLifetime *lifetime = application->ApplicationLifetime();
    if (const auto *desktop = dynamic_cast<const Kit::ClassicDesktopStyleApplicationLifetime *>(lifetime)) {
        return desktop->MainWindow();
    }
    if (const auto *singleView = dynamic_cast<const Kit::SingleViewApplicationLifetime *>(lifetime)) {
        // The view may not be in a window yet, and then there is nothing to install toasts on.
        return singleView->MainView() ? singleView->MainView()->window() : nullptr;
    }
    return nullptr;
}

void MainViewViewModel::Start()
{
    m_downloadService->Start();
}

void MainViewViewModel::Stop()
{
    m_downloadService->Stop();
}

void MainViewViewModel::Restart()
{
    // Stop comes before Start. For a service that is still checking or has failed, this sequence
    // begins its work again.
    m_downloadService->Stop();
    m_downloadService->Start();
}

Kit::Notification MainViewViewModel::CompletionNotification(const Models::DownloadStatistics *statistics)
{
    QString message = u"已更新到最新版本，版本号："_s;
    if (statistics) {
        // The version is appended only when figures exist; with null, the text ends after the
        // fixed prefix.
        message += statistics->Version().toString();
    }
    return {
        .Title = u"更新完成"_s,
        .Message = message,
        .Type = Kit::NotificationType::Success,
        .Expiration = Kit::TimeSpan::FromSeconds(5),
    };
}

void MainViewViewModel::OnDownloadCompleted()
{
    // Uses the figures as last received, which may be null.
    m_notificationManager->Show(CompletionNotification(m_statistics));
}

} // namespace Korvane::Client::ViewModels
