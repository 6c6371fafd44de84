#pragma once

#include "ViewModelBase.h"

#include "Services/DownloadStatus.h"

#include <Kit/Core/Event.h>
#include <Kit/Core/ServiceProvider.h>

#include <QtQml/qqmlregistration.h>

#include <memory>

class QQuickWindow;

namespace Korvane::Kit {
class RelayCommand;
class WindowNotificationManager;
struct Notification;
} // namespace Korvane::Kit

namespace Korvane::Client::Models {
class DownloadStatistics;
}

namespace Korvane::Client::Services {
class IDownloadService;
}

namespace Korvane::Client::ViewModels {

// The data context of the main window and its view: mirrors the download service's status and
// figures, offers the Start, Stop and Restart commands, and shows a toast in the main window
// whenever a download completes.
// The base is spelled out in full for QML tooling, which resolves it by that name.
class MainViewViewModel final : public Korvane::Client::ViewModels::ViewModelBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Resolved from the application's services")
    Q_PROPERTY(Korvane::Client::Services::DownloadStatus Status READ Status NOTIFY StatusChanged FINAL)
    Q_PROPERTY(Korvane::Client::Models::DownloadStatistics *Statistics READ Statistics NOTIFY StatisticsChanged FINAL)
    Q_PROPERTY(QString Message READ Message NOTIFY MessageChanged FINAL)
    Q_PROPERTY(QString SavedFolder READ SavedFolder NOTIFY SavedFolderChanged FINAL)
    Q_PROPERTY(Korvane::Kit::RelayCommand *StartCommand READ StartCommand CONSTANT FINAL)
    Q_PROPERTY(Korvane::Kit::RelayCommand *StopCommand READ StopCommand CONSTANT FINAL)
    Q_PROPERTY(Korvane::Kit::RelayCommand *RestartCommand READ RestartCommand CONSTANT FINAL)
    Q_PROPERTY(Korvane::Kit::RelayCommand *OpenFolderCommand READ OpenFolderCommand CONSTANT FINAL)
    Q_MOC_INCLUDE(<Kit/Core/RelayCommand.h>)
    Q_MOC_INCLUDE("Models/DownloadStatistics.h")

public:
    using Dependencies = Kit::Inject<Services::IDownloadService>;

    explicit MainViewViewModel(std::shared_ptr<Services::IDownloadService> downloadService);
    ~MainViewViewModel() override;

    [[nodiscard]] Services::DownloadStatus Status() const { return m_status; }
    // Written by the service's StatusChanged; tells StartCommand, then StopCommand, to re-query.
    void SetStatus(Services::DownloadStatus status);

    [[nodiscard]] Models::DownloadStatistics *Statistics() const { return m_statistics; }
    // A change needs another instance; the same record changes nothing.
    void SetStatistics(Models::DownloadStatistics *statistics);

    // The service's line for the status bar (where the file went, why it failed); empty when it
    // has none. Written by the service's MessageChanged.
    [[nodiscard]] QString Message() const { return m_message; }
    void SetMessage(const QString &message);

    // The folder that holds the finished file, once a download that writes one has completed;
    // empty otherwise (always, for the simulated download). Follows the status and the message.
    [[nodiscard]] QString SavedFolder() const { return m_savedFolder; }

    // Not observable: they follow Status.
    [[nodiscard]] bool CanStart() const;
    [[nodiscard]] bool CanStop() const;

    // Each made on its first read and kept.
    [[nodiscard]] Kit::RelayCommand *StartCommand();
    [[nodiscard]] Kit::RelayCommand *StopCommand();
    [[nodiscard]] Kit::RelayCommand *RestartCommand();
    // Opens SavedFolder in the desktop's file manager; executable while there is one.
    [[nodiscard]] Kit::RelayCommand *OpenFolderCommand();

    // Where the toasts go: the desktop lifetime's main window, or the window that hosts the
    // single-view lifetime's view; null without an application or such a window.
    [[nodiscard]] static QQuickWindow *ResolveDefaultTopLevel();

    [[nodiscard]] Kit::WindowNotificationManager *NotificationManager() const { return m_notificationManager; }

    // The toast a completed download shows, naming the version in `statistics` (none when null).
    [[nodiscard]] static Kit::Notification CompletionNotification(const Models::DownloadStatistics *statistics);

Q_SIGNALS:
    void StatusChanged();
    void StatisticsChanged();
    void MessageChanged();
    void SavedFolderChanged();

private:
    void Start();
    void Stop();
    void Restart();
    void OnDownloadCompleted();
    void FollowServiceReadiness();
    void FollowSavedFile();

    std::shared_ptr<Services::IDownloadService> m_downloadService;
    Kit::WindowNotificationManager *m_notificationManager = nullptr;
    Models::DownloadStatistics *m_statistics = nullptr;
    Services::DownloadStatus m_status = Services::DownloadStatus::NotStarted;
    QString m_message;
    QString m_savedFile;
    QString m_savedFolder;
    // The service's CanStart as last seen.
    bool m_serviceReady = true;
    Kit::RelayCommand *m_startCommand = nullptr;
    Kit::RelayCommand *m_stopCommand = nullptr;
    Kit::RelayCommand *m_restartCommand = nullptr;
    Kit::RelayCommand *m_openFolderCommand = nullptr;
    // Released with the view model, so the service never calls into one that is gone.
    Kit::Subscription m_progressChanged;
    Kit::Subscription m_statusChanged;
    Kit::Subscription m_downloadCompleted;
    Kit::Subscription m_messageChanged;
};

} // namespace Korvane::Client::ViewModels
