#pragma once

#include <Kit/Core/Event.h>
#include <Kit/Desktop/LauncherEntry.h>

#include <functional>
#include <memory>

class QWindow;

namespace Korvane::Kit {
class DesktopNotifier;
}

namespace Korvane::Client {

namespace Services {
class IDownloadService;
}

// The download as the desktop outside the window shows it: its progress on the program's dock or
// task-bar entry while it is downloading (and, where the entry can show them, while it is paused
// or after it failed), and, when it completes while the main window is not the active one
// (minimised or behind another), the completion toast's title and message as a desktop
// notification too, since the toast alone would go unseen (on Windows the task-bar button
// flashes). Nothing reaches the session bus before the download first runs.
class DesktopIntegration
{
public:
    // `mainWindow` gives the window whose toast the user may not see; null counts as not active.
    DesktopIntegration(std::shared_ptr<Services::IDownloadService> download, std::function<QWindow *()> mainWindow);
    ~DesktopIntegration();

    DesktopIntegration(const DesktopIntegration &) = delete;
    DesktopIntegration &operator=(const DesktopIntegration &) = delete;

    [[nodiscard]] const Kit::LauncherEntry &LauncherEntry() const { return m_launcherEntry; }

private:
    void ShowProgress();
    void OnDownloadCompleted();

    std::shared_ptr<Services::IDownloadService> m_download;
    std::function<QWindow *()> m_mainWindow;
    Kit::LauncherEntry m_launcherEntry;
    // Made when the first notification is sent.
    std::unique_ptr<Kit::DesktopNotifier> m_notifier;
    Kit::Subscription m_progressChanged;
    Kit::Subscription m_statusChanged;
    Kit::Subscription m_downloadCompleted;
};

} // namespace Korvane::Client
