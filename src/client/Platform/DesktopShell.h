#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Korvane::Client::Platform {

// The program on the desktop outside its window, as the system shows it: the progress on its dock
// or task-bar entry, and the desktop's own notifications.
class IDesktopShell
{
public:
    virtual ~IDesktopShell() = default;

    // The entry shows `fraction` (0 to 1) as its progress.
    virtual void SetProgress(double fraction) = 0;
    // The entry shows no progress.
    virtual void ClearProgress() = 0;
    // The entry shows `fraction` as a paused, or a failed, transfer's progress; a shell without
    // such a look shows no progress.
    virtual void SetPausedProgress(double) { ClearProgress(); }
    virtual void SetFailedProgress(double) { ClearProgress(); }
    // A completed transfer, as a notification of the desktop's.
    virtual void NotifyTransferComplete(const QString &title, const QString &message) = 0;
    // The same for a transfer that saved a file, with an "Open folder" action that runs
    // `openFolder` on a desktop whose notifications take actions.
    virtual void NotifyFileSaved(const QString &title, const QString &message, std::function<void()> openFolder)
    {
        (void)openFolder;
        NotifyTransferComplete(title, message);
    }
};

// The shell of the system the program runs on, for the program named `appName` whose desktop
// entry (and icon) is `desktopFileName`; null on a system the program has none for.
[[nodiscard]] std::unique_ptr<IDesktopShell> CreateDesktopShell(const QString &appName, const QString &desktopFileName);

} // namespace Korvane::Client::Platform
