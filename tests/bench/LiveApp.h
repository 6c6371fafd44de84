#pragma once

#include <Kit/App/AppBuilder.h>

#include <QString>

class QQuickItem;
class QQuickWindow;

namespace Korvane::Bench {

// The real program in this process: the App as Program builds it, under the desktop lifetime,
// with its main window shown (offscreen), loaded and bound to its view model.
class LiveApp
{
public:
    LiveApp();
    ~LiveApp();
    LiveApp(const LiveApp &) = delete;
    LiveApp &operator=(const LiveApp &) = delete;

    [[nodiscard]] QQuickWindow &Window() const { return *m_window; }
    // The window's data context (the main view model), or null.
    [[nodiscard]] QObject *ViewModel() const;
    // The item named `objectName` in the window, or null.
    [[nodiscard]] QQuickItem *Find(const QString &objectName) const;

    // Clicks the middle of `item` with the left button.
    void Click(QQuickItem &item) const;
    // Runs the event loop until no frame has been presented for `quietMs` milliseconds, at most
    // `timeoutMs`; returns whether it settled.
    bool WaitUntilSettled(int quietMs = 100, int timeoutMs = 10'000) const;

private:
    Korvane::Kit::AppBuilder m_builder;
    QQuickWindow *m_window = nullptr;
};

} // namespace Korvane::Bench
