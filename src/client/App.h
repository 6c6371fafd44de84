#pragma once

#include <Kit/App/Application.h>
#include <Kit/Core/ServiceProvider.h>

#include <functional>
#include <memory>

class QQmlComponent;

namespace Korvane::Client {

class DesktopIntegration;

namespace Services {
class DownloadReporter;
class IDownloadService;
} // namespace Services

// The application object: application-wide content, theme settings, the service container and
// the main window.
class App final : public Kit::Application
{
    Q_OBJECT

public:
    App();
    ~App() override;

    void Initialize() override;
    void OnFrameworkInitializationCompleted() override;

    // Makes a download, or returns null with one line in `error`.
    using DownloadFactory = std::function<std::shared_ptr<Services::IDownloadService>(QString &error)>;

    // Makes the application run the download `create` makes instead of simulating one (see
    // Program::UseUpdateSource). Set before the application is built; the download is made before
    // the main window exists, and one that cannot be made ends the program with exit code 1 (a
    // failure) and its error on standard error. Null goes back to the simulated download.
    static void UseDownload(DownloadFactory create);
    // With a download of UseDownload's: one JSON object a line on standard output as it goes
    // (besides its lines on standard error, which it always writes).
    static void ReportProgressAsJson(bool json);
    // How that download ended, as an exit code (Services::ExitCode), once the application has
    // gone; 0 for the simulated one.
    [[nodiscard]] static int DownloadExitCode();

    // The service container; null until framework initialisation has completed.
    [[nodiscard]] static std::shared_ptr<Kit::ServiceProvider> Services();

    // The embedded Inter font files registered under "fonts:Inter".
    [[nodiscard]] static QStringList InterFontFiles();
    // The embedded CJK subset (the glyphs of the program's Chinese texts), registered after
    // Inter as its fallback.
    [[nodiscard]] static QStringList CjkFontFiles();

private:
    static void DisableDataAnnotationValidation();

    // The main window's document, loading from Initialize() until the window is created.
    std::unique_ptr<QQmlComponent> m_mainWindowLoad;
    // The download on the dock's entry and in the desktop's notifications (desktop lifetime only).
    std::unique_ptr<DesktopIntegration> m_desktopIntegration;
    // The real download's lines for the caller (UseDownload's download only).
    std::unique_ptr<Services::DownloadReporter> m_reporter;
};

} // namespace Korvane::Client
