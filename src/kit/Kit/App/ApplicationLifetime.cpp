/*
 * Runs the desktop program: the main window is set before Start, and Start shows it and runs the
 * Qt event loop. Shutdown stores its code, so a call before Start makes Start return that code at
 * once. The single-view lifetime only owns the view it is given.
 */
#include "ApplicationLifetime.h"

#include <Kit/Diagnostics/StartupProbe.h>
#include <Kit/TopLevel/SceneRelease.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

namespace Korvane::Kit {

ClassicDesktopStyleApplicationLifetime::ClassicDesktopStyleApplicationLifetime(QStringList args)
    : m_args(std::move(args))
{
}

ClassicDesktopStyleApplicationLifetime::~ClassicDesktopStyleApplicationLifetime() = default;

void ClassicDesktopStyleApplicationLifetime::SetMainWindow(std::unique_ptr<QQuickWindow> window)
{
    m_mainWindow = std::move(window);
}

void ClassicDesktopStyleApplicationLifetime::Shutdown(int exitCode)
{
    m_shutdownCode = exitCode;
    // Qt's exit does nothing while no event loop runs, so the stored code covers a call made
    // before Start.
    QGuiApplication::exit(exitCode);
}

int ClassicDesktopStyleApplicationLifetime::Start()
{
    if (m_shutdownCode) {
        return *m_shutdownCode;
    }
    // With this set, exec returns once the last visible window is closed.
    QGuiApplication::setQuitOnLastWindowClosed(true);
    if (m_mainWindow) {
        StartupProbe::Watch(m_mainWindow.get());
        m_mainWindow->show();
    }
    // The exit code is whatever Shutdown passed to exit, or zero when the last window closed.
    const int exitCode = QGuiApplication::exec();
    // The window is closed but still here: its scene goes now, while it can draw the frame that
    // frees the software renderer's textures.
    ReleaseScene(m_mainWindow.get());
    return exitCode;
}

SingleViewApplicationLifetime::SingleViewApplicationLifetime() = default;
SingleViewApplicationLifetime::~SingleViewApplicationLifetime() = default;

void SingleViewApplicationLifetime::SetMainView(std::unique_ptr<QQuickItem> view)
{
    m_mainView = std::move(view);
}

} // namespace Korvane::Kit
