/*
 * Builds the real application under a desktop lifetime, shows its main window and waits until it
 * has loaded, stopping the test at the first step that fails, so every helper afterwards can rely
 * on window, view and vm being set. Lookups walk ItemTree from the window's content item. Input
 * goes through QTest, and WaitUntilSettled watches the window's frameSwapped signal.
 */
#include "LiveProgram.h"

#include <ViewModels/MainViewViewModel.h>
#include <Views/MainView.h>
#include <Views/MainWindow.h>

#include <Kit/App/ApplicationLifetime.h>
#include <Kit/TopLevel/SceneRelease.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

QList<QQuickItem *> ItemTree(QQuickItem *root)
{
    // The list grows while it is walked by index, so children are queued behind everything already
    // found: a root with children A and B, where A has child C, yields root, A, B, C.
    QList<QQuickItem *> items { root };
    for (qsizetype i = 0; i < items.size(); ++i) {
        items += items[i]->childItems();
    }
    return items;
}

LiveProgram::LiveProgram()
    : LiveProgram(Kit::AppBuilder::Configure<Client::App>())
{
}

LiveProgram::LiveProgram(Kit::AppBuilder builder, LiveProgramOptions options)
    : m_builder(std::move(builder))
    , m_releaseSceneAtEnd(options.releaseSceneAtEnd)
{
    // Emplaced before SetupWithLifetime, so timers the App makes during setup already run on this
    // clock.
    if (options.manualClock) {
        m_clock.emplace();
    }
    auto lifetime = std::make_unique<Kit::ClassicDesktopStyleApplicationLifetime>();
    // Kept before the lifetime moves into the builder, which owns it from then on.
    auto *desktop = lifetime.get();
    app = &m_builder.SetupWithLifetime(std::move(lifetime));
    window = qobject_cast<Client::Views::MainWindow *>(desktop->MainWindow());
    if (!window) {
        qFatal("the App made no main window");
    }
    // A missing view is not fatal yet; it is checked together with the view model once the window
    // has loaded.
    view = window->findChild<Client::Views::MainView *>(u"MainView"_s);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        qFatal("the main window was not shown");
    }
    if (!QTest::qWaitFor([this] { return window->IsLoaded(); }, 10'000)) {
        qFatal("the main window did not load");
    }
    // Read only after IsLoaded, when the window has its data context.
    vm = qobject_cast<Client::ViewModels::MainViewViewModel *>(window->DataContext());
    if (!view || !vm) {
        qFatal("the main window has no view or no view model");
    }
}

LiveProgram::~LiveProgram()
{
    if (m_releaseSceneAtEnd) {
        Kit::ReleaseScene(window);
    }
}

QQuickItem *LiveProgram::TryFind(const QString &name) const
{
    // The first match in breadth-first order wins, so among items sharing a name the shallowest
    // one is returned.
    for (QQuickItem *item : ItemTree(window->contentItem())) {
        if (item->objectName() == name) {
            return item;
        }
    }
    return nullptr;
}

QQuickItem *LiveProgram::Find(const QString &name) const
{
    QQuickItem *item = TryFind(name);
    if (!item) {
        qFatal("no %ls in the window", qUtf16Printable(name));
    }
    return item;
}

QString LiveProgram::Text(const QString &name) const
{
    return Find(name)->property("text").toString();
}

void LiveProgram::Click(const QQuickItem *item) const
{
    // The item's centre is mapped into scene coordinates and rounded to whole pixels.
    QTest::mouseClick(
        window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

void LiveProgram::Key(Qt::Key key, Qt::KeyboardModifiers modifiers) const
{
    QTest::keyClick(window, key, modifiers);
}

bool LiveProgram::WaitUntilSettled(int quietMs, int timeoutMs) const
{
    QElapsedTimer sinceFrame;
    QElapsedTimer total;
    sinceFrame.start();
    total.start();
    const auto connection
        = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] { sinceFrame.restart(); });
    // Polls every 5 ms; when frames keep arriving until timeoutMs, the loop ends unsettled and
    // false is returned.
    while (sinceFrame.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        QTest::qWait(5);
    }
    QObject::disconnect(connection);
    return sinceFrame.elapsed() >= quietMs;
}

} // namespace Korvane::Testing
