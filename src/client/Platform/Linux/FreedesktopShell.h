#pragma once

#include "Platform/DesktopShell.h"

#include <Kit/Desktop/LauncherEntry.h>

namespace Korvane::Kit {
class DesktopNotifier;
}

namespace Korvane::Client::Platform {

// The Linux desktop's shell over the session bus: the dock's launcher entry and the notification
// service. Nothing reaches the bus before the first progress or notification that needs it.
class FreedesktopShell final : public IDesktopShell
{
public:
    FreedesktopShell(QString appName, QString desktopFileName);
    ~FreedesktopShell() override;

    FreedesktopShell(const FreedesktopShell &) = delete;
    FreedesktopShell &operator=(const FreedesktopShell &) = delete;

    void SetProgress(double fraction) override;
    void ClearProgress() override;
    void NotifyTransferComplete(const QString &title, const QString &message) override;
    void NotifyFileSaved(const QString &title, const QString &message, std::function<void()> openFolder) override;

private:
    QString m_appName;
    QString m_desktopFileName;
    Kit::LauncherEntry m_launcherEntry;
    // Made when the first notification is sent.
    std::unique_ptr<Kit::DesktopNotifier> m_notifier;
};

} // namespace Korvane::Client::Platform
