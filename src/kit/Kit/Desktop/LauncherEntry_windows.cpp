#include "LauncherEntry.h"

#include <QGuiApplication>
#include <QWindow>

#include <qt_windows.h>
#include <shobjidl.h>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

const bool LauncherEntry::ShowsStates = true;

namespace {

// The task-bar's interface, made on first use on the GUI thread, where Qt's platform plugin has
// initialised COM. It lives as long as the process: releasing it after COM is gone would crash.
ITaskbarList3 *Taskbar()
{
    static ITaskbarList3 *const taskbar = [] {
        ITaskbarList3 *list = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                reinterpret_cast<void **>(&list)))) {
            return static_cast<ITaskbarList3 *>(nullptr);
        }
        if (FAILED(list->HrInit())) {
            list->Release();
            return static_cast<ITaskbarList3 *>(nullptr);
        }
        return list;
    }();
    return taskbar;
}

// The shown top-level window whose button the task bar shows; null on another platform plugin
// (the offscreen one has no task bar).
HWND ButtonWindow()
{
    if (QGuiApplication::platformName() != u"windows"_s) {
        return nullptr;
    }
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && !window->transientParent()
            && (window->type() == Qt::Window || window->type() == Qt::Dialog)) {
            return reinterpret_cast<HWND>(window->winId());
        }
    }
    return nullptr;
}

} // namespace

void LauncherEntry::Send(const QVariantMap &) const
{
    const HWND window = ButtonWindow();
    ITaskbarList3 *taskbar = window ? Taskbar() : nullptr;
    if (!taskbar) {
        return;
    }
    if (!m_progress) {
        taskbar->SetProgressState(window, TBPF_NOPROGRESS);
        return;
    }
    constexpr ULONGLONG Total = 1000;
    taskbar->SetProgressValue(window, static_cast<ULONGLONG>(*m_progress * Total), Total);
    switch (m_state) {
    case ProgressState::Normal:
        taskbar->SetProgressState(window, TBPF_NORMAL);
        break;
    case ProgressState::Paused:
        taskbar->SetProgressState(window, TBPF_PAUSED);
        break;
    case ProgressState::Error:
        taskbar->SetProgressState(window, TBPF_ERROR);
        break;
    }
}

} // namespace Korvane::Kit
