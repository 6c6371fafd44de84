#pragma once

#include <Kit/TopLevel/Window.h>

#include <memory>

class QQmlComponent;
class QQmlEngine;

namespace Korvane::Client::ViewModels {
class MainViewViewModel;
}

namespace Korvane::Client::Views {

// The program's only window. Its look and content live in MainWindow.qml, whose root is this class.
class MainWindow : public Korvane::Kit::Window
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MainWindowBase)

public:
    explicit MainWindow(QWindow *parent = nullptr);
    ~MainWindow() override;

    // Starts loading the window's document, and the modules it imports, on the QML engine's
    // loader thread, so that the work runs beside whatever the program does before Create()
    // (registering its fonts) instead of inside it. The component keeps the load alive; let it
    // go once the window has been created.
    [[nodiscard]] static std::unique_ptr<QQmlComponent> Preload(QQmlEngine &engine);
    // Builds the window from its document (waiting for a load that Preload started).
    [[nodiscard]] static std::unique_ptr<MainWindow> Create(QQmlEngine &engine);

protected:
    void OnLoaded() override;

private:
    std::shared_ptr<ViewModels::MainViewViewModel> m_viewModel;
};

} // namespace Korvane::Client::Views
