#include "App.h"

#include "DesktopIntegration.h"
#include "EmbeddedAssets.h"
#include "Services/DownloadReporter.h"
#include "Services/MockDownloadService.h"
#include "Views/Resources.h"
#include "ViewLocator.h"
#include "ViewModels/MainViewViewModel.h"
#include "Views/MainWindow.h"

#include <Kit/App/ApplicationLifetime.h>
#include <Kit/App/DataValidators.h>
#include <Kit/App/ResourceDictionary.h>
#include <Kit/Assets/DefaultImageProvider.h>
#include <Kit/Theme/ModernTheme.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Korvane_ClientPlugin)

using namespace Qt::StringLiterals;

namespace Korvane::Client {

namespace {
std::shared_ptr<Kit::ServiceProvider> s_services;
App::DownloadFactory s_createDownload;
bool s_jsonProgress = false;
int s_downloadExitCode = 0;

Services::DownloadReporter::Sink WriteTo(FILE *stream)
{
    return [stream](const QByteArray &line) {
        std::fwrite(line.constData(), 1, size_t(line.size()), stream);
        std::fflush(stream);
    };
}
} // namespace

void App::UseDownload(DownloadFactory create)
{
    s_createDownload = std::move(create);
}

void App::ReportProgressAsJson(bool json)
{
    s_jsonProgress = json;
}

int App::DownloadExitCode()
{
    return s_downloadExitCode;
}

App::App() = default;

App::~App()
{
    // The services (and the download they run) go with the application, before Qt shuts down;
    // the download's result is kept for the exit code.
    s_downloadExitCode = m_reporter ? m_reporter->ExitCode() : 0;
    m_reporter.reset();
    m_desktopIntegration.reset();
    s_services.reset();
}

std::shared_ptr<Kit::ServiceProvider> App::Services()
{
    return s_services;
}

QStringList App::InterFontFiles()
{
    return {
        u":/Korvane/Client/Assets/Fonts/Inter-Regular.otf"_s,
        u":/Korvane/Client/Assets/Fonts/Inter-SemiBold.otf"_s,
        u":/Korvane/Client/Assets/Fonts/Inter-Bold.otf"_s,
    };
}

QStringList App::CjkFontFiles()
{
    return { u":/Korvane/Client/Assets/Fonts/KorvaneCJK-Regular.otf"_s };
}

void App::Initialize()
{
    // 1. The application's own content.
    // 1.1 The markup's theme variant.
    SetRequestedThemeVariant(ThemeVariant::Default);
    // 1.2 Data templates: view models are shown through the view named after them.
    DataTemplates().push_back(std::make_shared<ViewLocator>());
    // 1.3 Resources: an empty dictionary with the shared one merged in.
    auto resources = std::make_shared<Kit::ResourceDictionary>();
    resources->MergedDictionaries().push_back(Views::CreateResources());
    SetResources(std::move(resources));
    // 1.4 Styles: the kit's modern theme, with its professional control families.
    auto theme = std::make_shared<Kit::ModernTheme>();
    theme->SetOptionalStyleFamilies(Kit::ModernTheme::StyleFamily::ProfessionalControls);
    Styles().push_back(std::move(theme));

    // 2. Image provider: relative image paths name the program's own assets.
    Kit::DefaultImageProvider::SetBaseUri(EmbeddedAssets::Root());

    // 3. The variant the program starts in, whatever the system prefers.
    SetRequestedThemeVariant(ThemeVariant::Light);

    // 4. Image provider: icons are recoloured only in the dark variant.
    Kit::DefaultImageProvider::SetColorAdaptationMode(Kit::DefaultImageProvider::ColorAdaptationMode::DarkVariantOnly);

    // 5. The main window's document and its modules start loading on the QML loader thread, beside
    //    the font registration that comes next on this one.
    if (dynamic_cast<Kit::ClassicDesktopStyleApplicationLifetime *>(ApplicationLifetime())) {
        m_mainWindowLoad = Views::MainWindow::Preload(*Engine());
    }
}

void App::OnFrameworkInitializationCompleted()
{
    auto *desktop = dynamic_cast<Kit::ClassicDesktopStyleApplicationLifetime *>(ApplicationLifetime());
    Kit::ServiceCollection services;
    if (s_createDownload) {
        // The real download: its feed is read now, while there is no window to show an error in.
        QString error;
        std::shared_ptr<Services::IDownloadService> download = s_createDownload(error);
        if (!download) {
            const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
            std::fputs(qPrintable(u"%1: %2\n"_s.arg(program, error)), stderr);
            if (desktop) {
                desktop->Shutdown(Services::ExitCode::Failed);
            }
            m_mainWindowLoad.reset();
            return;
        }
        const QString program = QFileInfo(QCoreApplication::arguments().value(0)).fileName();
        m_reporter = std::make_unique<Services::DownloadReporter>(*download,
            Services::DownloadReporter::Options { program.isEmpty() ? u"korvane-client"_s : program, s_jsonProgress },
            WriteTo(stderr), s_jsonProgress ? WriteTo(stdout) : Services::DownloadReporter::Sink());
        services.AddSingleton<Services::IDownloadService>(std::move(download));
    } else {
        services.AddSingleton<Services::IDownloadService, Services::MockDownloadService>();
    }
    services.AddTransient<ViewModels::MainViewViewModel>();
    s_services = services.BuildServiceProvider();

    if (desktop) {
        DisableDataAnnotationValidation();
        desktop->SetMainWindow(Views::MainWindow::Create(*Engine()));
        m_desktopIntegration = std::make_unique<DesktopIntegration>(
            s_services->GetRequiredService<Services::IDownloadService>(),
            [] { return ViewModels::MainViewViewModel::ResolveDefaultTopLevel(); });
    }
    m_mainWindowLoad.reset();
}

void App::DisableDataAnnotationValidation()
{
    auto &validators = Kit::DataValidators();
    std::vector<std::shared_ptr<Kit::IDataValidator>> toRemove;
    std::copy_if(validators.begin(), validators.end(), std::back_inserter(toRemove), [](const auto &validator) {
        return dynamic_cast<const Kit::DataAnnotationsValidator *>(validator.get()) != nullptr;
    });
    for (const auto &validator : toRemove) {
        validators.erase(std::find(validators.begin(), validators.end(), validator));
    }
}

} // namespace Korvane::Client
