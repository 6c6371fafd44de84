/*
 * Builds the program's App on real time, without releasing the scene at the end, and returns only
 * once its window has settled.
 */
#include "LiveApp.h"

#include <Program.h>
#include <Views/MainWindow.h>

namespace Korvane::Bench {

LiveApp::LiveApp()
    : m_program(Client::Program::BuildApp(), { .manualClock = false, .releaseSceneAtEnd = false })
{
    WaitUntilSettled();
}

QQuickWindow &LiveApp::Window() const
{
    return *m_program.window;
}

QObject *LiveApp::ViewModel() const
{
    return m_program.window->DataContext();
}

} // namespace Korvane::Bench
