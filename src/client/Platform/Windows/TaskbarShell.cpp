#include "TaskbarShell.h"

#include <QGuiApplication>
#include <QWindow>

#include <qt_windows.h>
#include <shobjidl.h>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Platform {

std::unique_ptr<IDesktopShell> CreateDesktopShell(const QString &, const QString &)
{
    return std::make_unique<TaskbarShell>();
}

namespace {

// The shown top-level window, whose button the task bar shows; null on another platform plugin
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

// The task-bar list is not released: the shell may outlive the application object, and with it
// COM, and the process ends right after.
TaskbarShell::~TaskbarShell() = default;

void TaskbarShell::Show(double fraction, int state)
{
    const HWND window = ButtonWindow();
    m_lastCallTaken = false;
    if (!window) {
        return;
    }
    // Made on first use, on the GUI thread, where Qt's platform plugin has initialised COM.
    if (!m_taskbarTried) {
        m_taskbarTried = true;
        ITaskbarList3 *list = nullptr;
        if (SUCCEEDED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                reinterpret_cast<void **>(&list)))) {
            if (SUCCEEDED(list->HrInit())) {
                m_taskbar = list;
            } else {
                list->Release();
            }
        }
    }
    if (!m_taskbar) {
        return;
    }
    HRESULT result = S_OK;
    if (state != TBPF_NOPROGRESS) {
        // The button is a few dozen pixels wide: a thousandth is finer than it can show.
        constexpr ULONGLONG Total = 1000;
        const double clamped = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
        result = m_taskbar->SetProgressValue(window, static_cast<ULONGLONG>(std::lround(clamped * Total)), Total);
    }
    if (SUCCEEDED(result)) {
        result = m_taskbar->SetProgressState(window, static_cast<TBPFLAG>(state));
    }
    m_lastCallTaken = SUCCEEDED(result);
}

void TaskbarShell::SetProgress(double fraction)
{
    Show(fraction, TBPF_NORMAL);
}

void TaskbarShell::ClearProgress()
{
    // Nothing shown yet: the task bar is not asked for.
    if (!m_taskbarTried) {
        return;
    }
    Show(0, TBPF_NOPROGRESS);
}

void TaskbarShell::SetPausedProgress(double fraction)
{
    Show(fraction, TBPF_PAUSED);
}

void TaskbarShell::SetFailedProgress(double fraction)
{
    Show(fraction, TBPF_ERROR);
}

void TaskbarShell::NotifyTransferComplete(const QString &, const QString &)
{
    if (const HWND window = ButtonWindow()) {
        FLASHWINFO flash{};
        flash.cbSize = sizeof flash;
        flash.hwnd = window;
        flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
        FlashWindowEx(&flash);
    }
}

} // namespace Korvane::Client::Platform
