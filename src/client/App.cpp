#include "App.h"

#include "EmbeddedAssets.h"
#include "Services/MockDownloadService.h"
#include "ViewLocator.h"
#include "ViewModels/MainViewViewModel.h"
#include "Views/MainWindow.h"

#include <Kit/ApplicationLifetime.h>
#include <Kit/DataValidators.h>
#include <Kit/DefaultImageProvider.h>

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

Q_IMPORT_QML_PLUGIN(Korvane_ClientPlugin)

namespace Korvane::Client {

namespace {
std::shared_ptr<Kit::ServiceProvider> s_services;
}

App::App() = default;

App::~App()
{
    // The services (and the download they run) go with the application, before Qt shuts down.
    s_services.reset();
}

std::shared_ptr<Kit::ServiceProvider> App::Services()
{
    return s_services;
}

QStringList App::InterFontFiles()
{
    return {};
}

void App::Initialize()
{
    SetRequestedThemeVariant(ThemeVariant::Default);
    DataTemplates().push_back(std::make_shared<ViewLocator>());
    Kit::DefaultImageProvider::SetBaseUri(EmbeddedAssets::Root());
    SetRequestedThemeVariant(ThemeVariant::Light);
    Kit::DefaultImageProvider::SetColorAdaptationMode(Kit::DefaultImageProvider::ColorAdaptationMode::DarkVariantOnly);
}

void App::OnFrameworkInitializationCompleted()
{
    Kit::ServiceCollection services;
    services.AddSingleton<Services::IDownloadService, Services::MockDownloadService>();
    services.AddTransient<ViewModels::MainViewViewModel>();
    s_services = services.BuildServiceProvider();

    if (auto *desktop = dynamic_cast<Kit::ClassicDesktopStyleApplicationLifetime *>(ApplicationLifetime())) {
        DisableDataAnnotationValidation();
        desktop->SetMainWindow(Views::MainWindow::Create(*Engine()));
    }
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
