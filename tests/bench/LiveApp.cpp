#include "LiveApp.h"

#include <Program.h>

#include <Kit/App/ApplicationLifetime.h>
#include <Kit/Windows/Window.h>

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace Korvane::Bench {

LiveApp::LiveApp()
    : m_builder(Client::Program::BuildApp())
{
    auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
    auto *desktop = lifetime.get();
    m_builder.SetupWithLifetime(std::move(lifetime));
    m_window = desktop->MainWindow();
    if (!m_window) {
        std::fprintf(stderr, "korvane-bench: the App made no main window\n");
        std::abort();
    }
    m_window->show();
    auto *window = qobject_cast<Korvane::Kit::Window *>(m_window);
    if (!QTest::qWaitFor([&] { return window && window->IsLoaded(); }, 10'000)) {
        std::fprintf(stderr, "korvane-bench: the main window did not load\n");
        std::abort();
    }
    WaitUntilSettled();
}

LiveApp::~LiveApp() = default;

QObject *LiveApp::ViewModel() const
{
    auto *window = qobject_cast<Korvane::Kit::Window *>(m_window);
    return window ? window->DataContext() : nullptr;
}

namespace {
QQuickItem *FindInTree(QQuickItem *item, const QString &objectName)
{
    if (item->objectName() == objectName) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = FindInTree(child, objectName)) {
            return found;
        }
    }
    return nullptr;
}
} // namespace

QQuickItem *LiveApp::Find(const QString &objectName) const
{
    return FindInTree(m_window->contentItem(), objectName);
}

void LiveApp::Click(QQuickItem &item) const
{
    const QPointF centre = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(m_window, Qt::LeftButton, {}, centre.toPoint());
}

bool LiveApp::WaitUntilSettled(int quietMs, int timeoutMs) const
{
    QElapsedTimer sinceFrame;
    QElapsedTimer total;
    sinceFrame.start();
    total.start();
    const auto connection =
        QObject::connect(m_window, &QQuickWindow::frameSwapped, m_window, [&] { sinceFrame.restart(); });
    while (sinceFrame.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        QTest::qWait(5);
    }
    QObject::disconnect(connection);
    return sinceFrame.elapsed() >= quietMs;
}

} // namespace Korvane::Bench
