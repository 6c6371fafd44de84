#pragma once

#include <App.h>

#include <Kit/App/AppBuilder.h>

#include <ManualTimer.h>

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

class QQuickItem;

namespace Korvane::Client::ViewModels {
class MainViewViewModel;
}
namespace Korvane::Client::Views {
class MainView;
class MainWindow;
}

namespace Korvane::Testing {

// Every item drawn in `root`'s tree, breadth first (QObject children miss delegates and
// reparented items).
[[nodiscard]] QList<QQuickItem *> ItemTree(QQuickItem *root);

struct LiveProgramOptions
{
    // Every timer the program makes is one of LiveProgram::Clock()'s, made before the App. Off,
    // the program runs on real time, or on a clock its caller made first.
    bool manualClock = true;
    // The window's scene goes when the program does (Kit::ReleaseScene), as the desktop lifetime
    // lets it go when its event loop ends; the leak checker needs it.
    bool releaseSceneAtEnd = true;
};

// The real program in this process: the App under the desktop lifetime, its main window shown
// (offscreen in the tests), loaded and bound to its view model.
class LiveProgram
{
public:
    // `builder` is the application's configuration: the App alone by default, as the tests take
    // it; Program::BuildApp() adds what the executable adds (its fonts, its log).
    LiveProgram();
    explicit LiveProgram(Kit::AppBuilder builder, LiveProgramOptions options = {});
    ~LiveProgram();
    LiveProgram(const LiveProgram &) = delete;
    LiveProgram &operator=(const LiveProgram &) = delete;

    // The item named `name` in the window; the test stops when there is none.
    [[nodiscard]] QQuickItem *Find(const QString &name) const;
    // The item named `name` in the window, or null.
    [[nodiscard]] QQuickItem *TryFind(const QString &name) const;
    // The `text` of the item named `name`.
    [[nodiscard]] QString Text(const QString &name) const;

    // Clicks the middle of `item` with the left button.
    void Click(const QQuickItem *item) const;
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) const;
    // Runs the event loop until no frame has been presented for `quietMs` milliseconds, at most
    // `timeoutMs`; returns whether it settled.
    bool WaitUntilSettled(int quietMs = 100, int timeoutMs = 10'000) const;

    // The manual clock; only with LiveProgramOptions::manualClock.
    [[nodiscard]] Kit::ManualClock &Clock() { return *m_clock; }

private:
    // Declared first: made before the App, gone after it.
    std::optional<Kit::ManualClock> m_clock;
    Kit::AppBuilder m_builder;
    bool m_releaseSceneAtEnd = true;

public:
    Kit::Application *app = nullptr;
    Client::Views::MainWindow *window = nullptr;
    Client::Views::MainView *view = nullptr;
    Client::ViewModels::MainViewViewModel *vm = nullptr;
};

} // namespace Korvane::Testing
