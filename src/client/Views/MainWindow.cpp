#include "MainWindow.h"

#include "App.h"
#include "ViewModels/MainViewViewModel.h"

#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Views {

MainWindow::MainWindow(QWindow *parent)
    : Kit::Window(parent)
{
    // The main view draws its own title bar.
    setFlags(Qt::Window | Qt::FramelessWindowHint);
    SetCanResize(false);
}

MainWindow::~MainWindow()
{
    // The view's bindings let go of the view model, then the view model goes while the window
    // is still whole (it uninstalls its notification manager from the window).
    SetDataContext(nullptr);
    m_viewModel.reset();
}

namespace {
QUrl DocumentUrl()
{
    return QUrl(u"qrc:/Korvane/Client/Views/MainWindow.qml"_s);
}
} // namespace

std::unique_ptr<QQmlComponent> MainWindow::Preload(QQmlEngine &engine)
{
    return std::make_unique<QQmlComponent>(&engine, DocumentUrl(), QQmlComponent::Asynchronous);
}

std::unique_ptr<MainWindow> MainWindow::Create(QQmlEngine &engine)
{
    QQmlComponent component(&engine, DocumentUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        qFatal("MainWindow.qml could not be built: %ls", qUtf16Printable(component.errorString()));
    }
    auto *window = qobject_cast<MainWindow *>(object.get());
    Q_ASSERT(window);
    object.release();
    return std::unique_ptr<MainWindow>(window);
}

void MainWindow::OnLoaded()
{
    Kit::Window::OnLoaded();
    const auto services = App::Services();
    m_viewModel = services ? services->GetRequiredService<ViewModels::MainViewViewModel>() : nullptr;
    SetDataContext(m_viewModel.get());
}

} // namespace Korvane::Client::Views
