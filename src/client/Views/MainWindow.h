#pragma once

#include <Kit/Window.h>

#include <memory>

class QQmlEngine;

namespace Korvane::Client::ViewModels {
class MainViewViewModel;
}

namespace Korvane::Client::Views {

// The program's only window. Its look and content live in MainWindow.qml, whose root is this class.
class MainWindow : public Kit::Window
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MainWindowBase)

public:
    explicit MainWindow(QWindow *parent = nullptr);
    ~MainWindow() override;

    // Builds the window from its document.
    [[nodiscard]] static std::unique_ptr<MainWindow> Create(QQmlEngine &engine);

protected:
    void OnLoaded() override;

private:
    std::shared_ptr<ViewModels::MainViewViewModel> m_viewModel;
};

} // namespace Korvane::Client::Views
