#pragma once

#include <QStringList>

#include <memory>
#include <optional>

class QQuickItem;
class QQuickWindow;

namespace Korvane::Kit {

// How the application lives: the App looks at the lifetime it was given to decide what to create.
class IApplicationLifetime
{
public:
    virtual ~IApplicationLifetime() = default;
};

// A desktop program with a main window: the application shuts down when its last window closes.
class ClassicDesktopStyleApplicationLifetime final : public IApplicationLifetime
{
public:
    explicit ClassicDesktopStyleApplicationLifetime(QStringList args = {});
    ~ClassicDesktopStyleApplicationLifetime() override;

    [[nodiscard]] const QStringList &Args() const { return m_args; }

    [[nodiscard]] QQuickWindow *MainWindow() const { return m_mainWindow.get(); }
    void SetMainWindow(std::unique_ptr<QQuickWindow> window);

    // Shows the main window and runs the event loop until shutdown, then releases the window's
    // scene (Kit::ReleaseScene); returns the exit code.
    int Start();
    // Ends the program with `exitCode`: the event loop stops, or, before Start, Start returns the
    // code at once without showing a window.
    void Shutdown(int exitCode);

private:
    QStringList m_args;
    std::optional<int> m_shutdownCode;
    std::unique_ptr<QQuickWindow> m_mainWindow;
};

// A single view hosted by a platform surface (kiosk, mobile, embedding): no windows of our own.
// The program always runs under the desktop lifetime; this one is kept for hosts without windows,
// where the view model still finds the window for its toasts (ResolveDefaultTopLevel).
class SingleViewApplicationLifetime final : public IApplicationLifetime
{
public:
    SingleViewApplicationLifetime();
    ~SingleViewApplicationLifetime() override;

    [[nodiscard]] QQuickItem *MainView() const { return m_mainView.get(); }
    void SetMainView(std::unique_ptr<QQuickItem> view);

private:
    std::unique_ptr<QQuickItem> m_mainView;
};

} // namespace Korvane::Kit
