#pragma once

#include "Platform/DesktopShell.h"

struct ITaskbarList3;

namespace Korvane::Client::Platform {

// Windows' shell: the progress on the task-bar button of the program's shown window
// (ITaskbarList3: normal, paused, or red for a failure) and, for a completed transfer, the button
// flashing until the window comes to the front (FlashWindowEx); the toast inside the window says
// what happened. Windows has no notification a desktop program reaches without registering with
// the shell, so the title and message are not shown outside the window. Nothing is made before
// the first progress.
class TaskbarShell final : public IDesktopShell
{
public:
    TaskbarShell() = default;
    ~TaskbarShell() override;

    TaskbarShell(const TaskbarShell &) = delete;
    TaskbarShell &operator=(const TaskbarShell &) = delete;

    void SetProgress(double fraction) override;
    void ClearProgress() override;
    void SetPausedProgress(double fraction) override;
    void SetFailedProgress(double fraction) override;
    void NotifyTransferComplete(const QString &title, const QString &message) override;

    // Whether the task bar took the last progress call: false without a shown window on the
    // windows platform, or when the system has no task-bar list.
    [[nodiscard]] bool LastCallTaken() const { return m_lastCallTaken; }

private:
    void Show(double fraction, int state);

    ITaskbarList3 *m_taskbar = nullptr;
    bool m_taskbarTried = false;
    bool m_lastCallTaken = false;
};

} // namespace Korvane::Client::Platform
