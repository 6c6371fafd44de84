#pragma once

#include <Kit/Core/Event.h>

#include <functional>
#include <memory>

class QWindow;

namespace Korvane::Client {

namespace Platform {
class IDesktopShell;
}

namespace Services {
class IDownloadService;
}

// The download as the desktop outside the window shows it: its progress on the program's dock or
// task-bar entry while it is downloading (and, where the shell has a look for them, while it is
// paused or after it failed), and, when it completes while the main window is not the
// active one (minimised or behind another), the completion toast's title and message as a desktop
// notification too, since the toast alone would go unseen (with an "Open folder" action when the
// download saved a file). Nothing reaches the session bus before
// the download first runs. The system's shell (Platform::CreateDesktopShell) shows them; on a
// system without one this does nothing.
class DesktopIntegration
{
public:
    // `mainWindow` gives the window whose toast the user may not see; null counts as not active.
    DesktopIntegration(std::shared_ptr<Services::IDownloadService> download, std::function<QWindow *()> mainWindow);
    ~DesktopIntegration();

    DesktopIntegration(const DesktopIntegration &) = delete;
    DesktopIntegration &operator=(const DesktopIntegration &) = delete;

private:
    void ShowProgress();
    void OnDownloadCompleted();

    std::shared_ptr<Services::IDownloadService> m_download;
    std::function<QWindow *()> m_mainWindow;
    std::unique_ptr<Platform::IDesktopShell> m_shell;
    Kit::Subscription m_progressChanged;
    Kit::Subscription m_statusChanged;
    Kit::Subscription m_downloadCompleted;
};

} // namespace Korvane::Client
