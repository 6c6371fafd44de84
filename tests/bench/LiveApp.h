#pragma once

#include <LiveProgram.h>

#include <QString>

class QQuickItem;
class QQuickWindow;

namespace Korvane::Bench {

// The real program in this process (the tests' live program): the App as Program builds it, under
// the desktop lifetime, with its main window shown (offscreen), loaded, bound to its view model
// and settled. On real time, or on a clock the benchmark made first; the scene goes with the
// window, as it always has here.
class LiveApp
{
public:
    LiveApp();

    [[nodiscard]] QQuickWindow &Window() const;
    // The window's data context (the main view model), or null.
    [[nodiscard]] QObject *ViewModel() const;
    // The item named `objectName` in the window, or null.
    [[nodiscard]] QQuickItem *Find(const QString &objectName) const { return m_program.TryFind(objectName); }

    // Clicks the middle of `item` with the left button.
    void Click(QQuickItem &item) const { m_program.Click(&item); }
    // Runs the event loop until no frame has been presented for `quietMs` milliseconds, at most
    // `timeoutMs`; returns whether it settled.
    bool WaitUntilSettled(int quietMs = 100, int timeoutMs = 10'000) const
    {
        return m_program.WaitUntilSettled(quietMs, timeoutMs);
    }

private:
    Testing::LiveProgram m_program;
};

} // namespace Korvane::Bench
