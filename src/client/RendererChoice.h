#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <array>

namespace Korvane::Client {

// The scene graph the window draws with when the user names none. This window is small and
// still most of the time; Qt's software scene graph draws its first frame several times sooner
// than the default OpenGL path on a machine without a GPU (Mesa's llvmpipe compiles every pipeline
// state on first use), with a third of the memory, repaints only what changed, and is the path
// every pixel test runs on. On Windows it also avoids Direct3D, which draws nothing under Wine.
// Telling a software OpenGL driver from a real one would take a GL context, which costs about
// what the choice saves, so the choice does not depend on the driver.
class RendererChoice
{
public:
    // Qt's own settings that ask for a scene graph backend or a graphics API: the user's choice,
    // which Qt then makes as it always does.
    static constexpr std::array<const char *, 3> UserSettings{"QT_QUICK_BACKEND", "QMLSCENE_DEVICE",
                                                              "QSG_RHI_BACKEND"};

    // The backend to ask Qt for before the application object exists: "software" when
    // `environment` sets none of UserSettings (an empty value sets nothing, as Qt reads it); else
    // empty, for Qt's own choice.
    [[nodiscard]] static QString SceneGraphBackend(const QProcessEnvironment &environment);

    // Qt's setting for the render loop, which the user's value decides.
    static constexpr const char *RenderLoopSetting = "QSG_RENDER_LOOP";
#ifdef Q_OS_WIN
    static constexpr bool WindowsBuild = true;
#else
    static constexpr bool WindowsBuild = false;
#endif

    // The render loop to ask Qt for before the application object exists: empty for Qt's own
    // choice, "basic" (drawing on the window's thread) in the Windows build unless `environment`
    // sets RenderLoopSetting. With a GPU scene graph Qt's threaded loop draws on a thread of its
    // own, and that thread's animation timer is a thread_local that the MinGW runtime destroys at
    // thread exit; its destruction makes a second one, whose destructor then calls through a
    // freed object. The fault is raised inside the thread's detach, while the threads library
    // holds its key table's lock; the lock stays taken, and at exit the C++ runtime's own key
    // deletion waits for it for ever, so the process never ends after its window closes. The
    // basic loop has no such thread, and this window's first frame is no slower with it.
    [[nodiscard]] static QString RenderLoop(const QProcessEnvironment &environment, bool windowsBuild = WindowsBuild);
};

} // namespace Korvane::Client
