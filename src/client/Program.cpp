#include "Program.h"

#include "App.h"
#include "ClientVersion.h"
#include "CommandLine.h"
#include "DisplaySettings.h"
#include "MachineMode.h"
#include "NativeLibraries.h"
#include "RendererChoice.h"
#include "Services/Update/HttpDownloadService.h"
#include "Services/Update/UpdateDownloadService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkProxyFactory>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

int Program::Main(int argc, char **argv)
{
    const QStringList arguments = NativeLibraries::ProcessArguments(argc, argv);
    const CommandLine::Result commandLine = CommandLine::Parse(arguments);
    if (commandLine.exitCode) {
        std::fputs(commandLine.output.toLocal8Bit().constData(), stdout);
        std::fputs(commandLine.error.toLocal8Bit().constData(), stderr);
        return *commandLine.exitCode;
    }
    if (commandLine.update) {
        // The feed and the file go through the proxy the system names: on Unix the environment's
        // http_proxy, https_proxy and no_proxy (or the desktop's settings, through libproxy).
        // Credentials in those URLs are used to answer the proxy, and never printed.
        QNetworkProxyFactory::setUseSystemConfiguration(true);
    }
    if (commandLine.update && commandLine.noWindow) {
        return MachineMode::Run(argc, argv, commandLine);
    }
    // Before the application object, which is where Qt reads them.
    const QString program = QFileInfo(arguments.value(0)).fileName();
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString refusal =
            DisplaySettings::Check(environment, program.isEmpty() ? u"korvane-client"_s : program);
        !refusal.isEmpty()) {
        std::fputs(refusal.toLocal8Bit().constData(), stderr);
        return CommandLine::UsageErrorExitCode;
    }
    if (const QString backend = RendererChoice::SceneGraphBackend(environment); !backend.isEmpty()) {
        QQuickWindow::setSceneGraphBackend(backend);
    }
    if (const QString loop = RendererChoice::RenderLoop(environment); !loop.isEmpty()) {
        qputenv(RendererChoice::RenderLoopSetting, loop.toLatin1());
    }
    // Qt wants a private runtime directory and warns on every start without one; a session
    // without it (su, a service, a bare container) gets one of its own for this run.
    std::optional<QTemporaryDir> runtimeDirectory;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDirectory.emplace(QDir::tempPath() + u"/korvane-client-runtime-XXXXXX"_s);
        if (runtimeDirectory->isValid()) {
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDirectory->path()));
        }
    }
    if (commandLine.update) {
        UseUpdateSource(*commandLine.update, commandLine.currentVersion);
        App::ReportProgressAsJson(commandLine.jsonProgress);
    }
#ifdef Q_OS_WIN
    // The library directory is the first argument as given, Qt's options included.
    NativeLibraries(NativeLibraries::System()).Preload(arguments);
#endif
    // Wayland's app id is the desktop file name, so a dock finds the entry's icon and name, as it
    // does on X11 through the entry's StartupWMClass (the window's class, the executable's name).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ClientDesktopFileName));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(ClientVersion));
    const int exitCode = BuildApp().StartWithClassicDesktopLifetime(argc, argv);
    // A real download tells how it ended; the simulated one ends with the window.
    return exitCode == 0 && commandLine.update ? App::DownloadExitCode() : exitCode;
}

Kit::AppBuilder Program::BuildApp()
{
    auto builder = Kit::AppBuilder::Configure<App>();
    builder.UsePlatformDetect()
        .WithFontCollection(u"fonts:Inter"_s, App::InterFontFiles())
        .WithFontCollection(u"fonts:KorvaneCJK"_s, App::CjkFontFiles())
        .LogToTrace(Kit::LogLevel::Warning, {});
    return builder;
}

void Program::UseUpdateSource(
    std::optional<Services::Update::UpdateSource> source, std::optional<Services::Update::Version> installed)
{
    if (!source) {
        App::UseDownload(nullptr);
        return;
    }
    App::UseDownload([source = *std::move(source), installed](QString &) -> std::shared_ptr<Services::IDownloadService> {
        using Services::Update::UpdateDownloadService;
        return std::make_shared<UpdateDownloadService>(UpdateDownloadService::Settings { source.feed, installed },
            [source](Services::Update::UpdateFeed feed, QString &error) -> std::shared_ptr<Services::IDownloadService> {
                return Services::Update::CreateUpdateDownload(source, std::move(feed), error);
            });
    });
}

bool Program::LoadDepenceDlls(const QString &baseDirectory)
{
    return NativeLibraries(NativeLibraries::System()).LoadDepenceDlls(baseDirectory);
}

bool Program::LoadNativeDll(const QString &path)
{
    return NativeLibraries(NativeLibraries::System()).LoadNativeDll(path);
}

void *Program::LoadSystemLibrary(const QString &path)
{
    return NativeLibraries::LoadSystemLibrary(path);
}

} // namespace Korvane::Client
