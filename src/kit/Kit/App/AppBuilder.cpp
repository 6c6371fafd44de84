/*
 * Collects set-up for an application before any Qt object exists, then builds it. The factory from
 * Configure makes the application object, and AfterSetup and WithFontCollection queue steps that
 * SetupWithLifetime runs in registration order. StartWithClassicDesktopLifetime wraps this in a
 * QGuiApplication and the desktop event loop.
 */
#include "AppBuilder.h"

#include "ApplicationLifetime.h"
#include "FontManager.h"
#include "QmlEngineSetup.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace Korvane::Kit {

AppBuilder::AppBuilder(Factory createApp)
    : m_createApp(std::move(createApp))
{
}

AppBuilder::AppBuilder(AppBuilder &&) noexcept = default;
AppBuilder &AppBuilder::operator=(AppBuilder &&) noexcept = default;
AppBuilder::~AppBuilder() = default;

AppBuilder &AppBuilder::UsePlatformDetect()
{
    // Qt chooses the platform plugin (or honours QT_QPA_PLATFORM), and the scene graph backend
    // unless the program asked for one before the application object (QQuickWindow::setSceneGraphBackend).
    return *this;
}

AppBuilder &AppBuilder::AfterSetup(std::function<void(Application &)> step)
{
    m_afterSetup.push_back(std::move(step));
    return *this;
}

AppBuilder &AppBuilder::WithFontCollection(QString key, QStringList fontFiles)
{
    // The key and files move into the step, so the fonts load only when set-up runs, after the
    // QGuiApplication exists.
    return AfterSetup([key = std::move(key), fontFiles = std::move(fontFiles)](Application &) {
        FontManager::AddFontCollection(key, fontFiles);
    });
}

AppBuilder &AppBuilder::LogToTrace(LogLevel minimum, QStringList areas)
{
    // Calling LogToTrace again replaces the earlier settings.
    m_logSettings.emplace(minimum, std::move(areas));
    return *this;
}

int AppBuilder::StartWithClassicDesktopLifetime(int &argc, char **argv)
{
    if (m_logSettings) {
        // The sink is installed before the QGuiApplication is made, so messages during its
        // construction already follow these settings.
        TraceLogSink::Install(m_logSettings->first, m_logSettings->second);
    }
    QGuiApplication qtApplication(argc, argv);
    QStringList args = QGuiApplication::arguments();
    // Dropping the program name makes Args start with the first real argument.
    args.removeFirst();

    auto lifetime = std::make_unique<ClassicDesktopStyleApplicationLifetime>(args);
    // A raw pointer is kept because ownership of the lifetime moves into the application object.
    auto *desktop = lifetime.get();
    SetupWithLifetime(std::move(lifetime));
    const int exitCode = desktop->Start();
    // The application object, with its engine and windows, is destroyed here while the
    // QGuiApplication still exists; qtApplication goes only when this function returns.
    m_app.reset();
    return exitCode;
}

Application &AppBuilder::SetupWithLifetime(std::unique_ptr<IApplicationLifetime> lifetime)
{
    Q_ASSERT_X(qApp, "AppBuilder", "a QGuiApplication must exist");
    m_app = m_createApp();
    auto engine = std::make_unique<QQmlEngine>();
    // The engine is configured before the application receives it, so Initialize already finds it
    // ready.
    ConfigureQmlEngine(*engine);
    m_app->SetEngine(std::move(engine));
    m_app->SetApplicationLifetime(std::move(lifetime));

    m_app->Initialize();
    for (const auto &step : m_afterSetup) {
        step(*m_app);
    }
    m_app->OnFrameworkInitializationCompleted();
    return *m_app;
}

} // namespace Korvane::Kit
