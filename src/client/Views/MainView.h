#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {
class ComparisonConverter;
}

namespace Korvane::Client::ViewModels {
class MainViewViewModel;
}

namespace Korvane::Client::Views {

// The only view: title bar, download panel and status bar. Its element tree lives in
// MainView.qml, whose root is this class; the view keeps references to the panel's named
// elements (their objectName), looked up once the tree is complete.
class MainView : public QQuickItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(MainViewBase)
    Q_PROPERTY(QObject *dataContext READ DataContext WRITE SetDataContext NOTIFY dataContextChanged)
    // The data context as the view model the bindings are written against; null while the data
    // context is none (or something else).
    Q_PROPERTY(Korvane::Client::ViewModels::MainViewViewModel *viewModel READ ViewModel NOTIFY dataContextChanged)
    Q_MOC_INCLUDE("ViewModels/MainViewViewModel.h")
    // The title bar's "RightContentMarginConverter": from its has-caption-buttons state to the
    // margin of its right content, so that the theme toggle keeps 20 px off the caption buttons
    // (none on macOS, whose caption buttons sit at the left). Made with the view.
    Q_PROPERTY(Korvane::Kit::ComparisonConverter *rightContentMarginConverter READ RightContentMarginConverter CONSTANT)
    Q_MOC_INCLUDE(<Kit/Formats/Converters.h>)

public:
    explicit MainView(QQuickItem *parent = nullptr);
    ~MainView() override;

    [[nodiscard]] QObject *DataContext() const { return m_dataContext; }
    void SetDataContext(QObject *dataContext);
    [[nodiscard]] ViewModels::MainViewViewModel *ViewModel() const;

    [[nodiscard]] Kit::ComparisonConverter *RightContentMarginConverter() const
    {
        return m_rightContentMarginConverter;
    }

    [[nodiscard]] QQuickItem *RemainingTimeTextBlock() const { return m_remainingTimeTextBlock; }
    [[nodiscard]] QQuickItem *Bar() const { return m_bar; }
    [[nodiscard]] QQuickItem *StopButton() const { return m_stopButton; }
    [[nodiscard]] QQuickItem *StartButton() const { return m_startButton; }
    [[nodiscard]] QQuickItem *RestartButton() const { return m_restartButton; }

Q_SIGNALS:
    void dataContextChanged();

protected:
    void componentComplete() override;

private:
    [[nodiscard]] QQuickItem *FindNamed(const QString &name) const;

    QObject *m_dataContext = nullptr;
    Kit::ComparisonConverter *m_rightContentMarginConverter;
    QPointer<QQuickItem> m_remainingTimeTextBlock;
    QPointer<QQuickItem> m_bar;
    QPointer<QQuickItem> m_stopButton;
    QPointer<QQuickItem> m_startButton;
    QPointer<QQuickItem> m_restartButton;
};

} // namespace Korvane::Client::Views
