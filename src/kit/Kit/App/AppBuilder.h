#pragma once

#include "Application.h"
#include "LogSink.h"

#include <QStringList>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QGuiApplication;

namespace Korvane::Kit {

class IApplicationLifetime;

// Configures and starts an application: makes the QGuiApplication, the QML engine and the
// application object, then runs Initialize, the after-set-up steps and
// OnFrameworkInitializationCompleted, in that order.
class AppBuilder
{
public:
    template <std::derived_from<Application> TApp>
    [[nodiscard]] static AppBuilder Configure()
    {
        return AppBuilder([] { return std::unique_ptr<Application>(new TApp()); });
    }

    AppBuilder(AppBuilder &&) noexcept;
    AppBuilder &operator=(AppBuilder &&) noexcept;
    ~AppBuilder();

    // Lets Qt pick its platform plugin and renderer for the system it runs on.
    AppBuilder &UsePlatformDetect();
    // A step that runs after Initialize and before OnFrameworkInitializationCompleted.
    AppBuilder &AfterSetup(std::function<void(Application &)> step);
    // Registers font files under a collection key and makes the collection's family the default.
    AppBuilder &WithFontCollection(QString key, QStringList fontFiles);
    // Sends Qt's messages of `minimum` and above to the debug output (all areas when empty).
    AppBuilder &LogToTrace(LogLevel minimum = LogLevel::Warning, QStringList areas = {});

    // Runs the program as a desktop application with the process's command line (the lifetime's
    // Args are its arguments after Qt took its own, without the program name); returns the exit
    // code when the last window has closed.
    int StartWithClassicDesktopLifetime(int &argc, char **argv);

    // Sets the application up under `lifetime` without running the event loop (tests, embedding).
    // A QGuiApplication must exist. The builder keeps the application object.
    Application &SetupWithLifetime(std::unique_ptr<IApplicationLifetime> lifetime);

    [[nodiscard]] Application *Instance() const { return m_app.get(); }

private:
    using Factory = std::function<std::unique_ptr<Application>()>;
    explicit AppBuilder(Factory createApp);

    Factory m_createApp;
    std::vector<std::function<void(Application &)>> m_afterSetup;
    std::optional<std::pair<LogLevel, QStringList>> m_logSettings;
    std::unique_ptr<Application> m_app;
};

} // namespace Korvane::Kit
