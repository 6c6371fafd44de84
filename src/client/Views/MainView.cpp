/*
 * The C++ side of MainView.qml's root: it holds the data context, exposes it as a
 * MainViewViewModel for the bindings, owns the title bar's margin converter and caches the panel's
 * named elements. Data context changes reach QML only through dataContextChanged, which refreshes
 * both dataContext and viewModel. The element getters return null until componentComplete has run.
 */
#include "MainView.h"

#include "ViewModels/MainViewViewModel.h"

#include <Kit/Formats/Converters.h>
#include <Kit/Theme/Thickness.h>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Views {

namespace {

Kit::Thickness CaptionButtonsGap()
{
#ifdef Q_OS_MACOS
    return Kit::Thickness(0);
#else
    return Kit::Thickness(0, 0, 20, 0);
#endif
}

} // namespace

MainView::MainView(QQuickItem *parent)
    : QQuickItem(parent)
    , m_rightContentMarginConverter(new Kit::ComparisonConverter(
          QVariant::fromValue(CaptionButtonsGap()), QVariant::fromValue(Kit::Thickness(0)), this))
{
}

MainView::~MainView() = default;

void MainView::SetDataContext(QObject *dataContext)
{
    // Setting the same object again emits nothing, so bindings on dataContext and viewModel are
    // not re-evaluated for no change.
    if (m_dataContext == dataContext) {
        return;
    }
    m_dataContext = dataContext;
    Q_EMIT dataContextChanged();
}

ViewModels::MainViewViewModel *MainView::ViewModel() const
{
    return qobject_cast<ViewModels::MainViewViewModel *>(m_dataContext);
}

void MainView::componentComplete()
{
    QQuickItem::componentComplete();
    // These lookups run after the base componentComplete, once the document's elements have been
    // created.
    m_remainingTimeTextBlock = FindNamed(u"RemainingTimeTextBlock"_s);
    m_bar = FindNamed(u"Bar"_s);
    m_stopButton = FindNamed(u"StopButton"_s);
    m_startButton = FindNamed(u"StartButton"_s);
    m_restartButton = FindNamed(u"RestartButton"_s);
}

QQuickItem *MainView::FindNamed(const QString &name) const
{
    // findChild searches all QObject descendants by objectName, not only direct children.
    auto *item = findChild<QQuickItem *>(name);
    // The names belong to MainView.qml; a missing one is a fault of the document.
    Q_ASSERT_X(item, "MainView", qPrintable(u"no element named "_s + name));
    return item;
}

} // namespace Korvane::Client::Views
