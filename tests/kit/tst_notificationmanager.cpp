/*
 * Tests a per-window notification manager that is also a list model. Install publishes it on a
 * Window, Show appends rows that leave when their expiration passes, and QML reads it back through
 * the window's notificationManager property. Each test gets a fresh ManualClock and Window from
 * init. Time moves only through Advance, and the manager's timers can be inspected through the
 * clock.
 */
#include <ManualTimer.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/TopLevel/Window.h>
#include <Kit/TopLevel/WindowNotificationManager.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Korvane::Kit::Notification;
using Korvane::Kit::NotificationType;
using Korvane::Kit::TimeSpan;
using Korvane::Kit::WindowNotificationManager;

namespace {
// The message is derived from the title, so "a" gives "a message". The notification is
// informational and lasts five seconds unless another expiration is given.
Notification Toast(const QString &title, TimeSpan expiration = TimeSpan::FromSeconds(5))
{
    return {title, title + u" message"_s, NotificationType::Information, expiration};
}

// Reads each row's TitleRole in model order, so a comparison checks both which notifications are
// live and the order they are in.
QStringList Titles(const WindowNotificationManager &manager)
{
    QStringList titles;
    for (int row = 0; row < manager.rowCount(); ++row) {
        titles << manager.data(manager.index(row), WindowNotificationManager::TitleRole).toString();
    }
    return titles;
}
} // namespace

class TestNotificationManager : public QObject
{
    Q_OBJECT

private:
    // Every test runs on a fresh window with hand-driven time.
    std::unique_ptr<Korvane::Kit::ManualClock> clock;
    std::unique_ptr<Korvane::Kit::Window> window;

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<Korvane::Kit::ManualClock>();
        window = std::make_unique<Korvane::Kit::Window>();
    }
    void cleanup()
    {
        // Tears down in the reverse of the order init created them.
        window.reset();
        clock.reset();
    }

    void installingPublishesTheManagerOnTheWindow()
    {
        // The spy watches only the first window. It counts two changes: one on Install, and one
        // when moving to the other window clears it. The later reset changes only the other
        // window.
        QSignalSpy changed(window.get(), &Korvane::Kit::Window::notificationManagerChanged);
        auto manager = std::make_unique<WindowNotificationManager>();
        manager->Install(window.get());
        QCOMPARE(manager->TopLevel(), window.get());
        QCOMPARE(window->NotificationManager(), manager.get());

        Korvane::Kit::Window other;
        manager->Install(&other);
        QCOMPARE(window->NotificationManager(), nullptr);
        QCOMPARE(other.NotificationManager(), manager.get());
        // Destroying the manager withdraws it from the window it is installed on.
        manager.reset();
        QCOMPARE(other.NotificationManager(), nullptr);
        QCOMPARE(changed.count(), 2);
    }

    void aShownNotificationIsARowOfTheModel()
    {
        WindowNotificationManager manager;
        manager.Install(window.get());
        QSignalSpy inserted(&manager, &QAbstractItemModel::rowsInserted);
        manager.Show({u"更新完成"_s, u"body"_s, NotificationType::Success, TimeSpan::FromSeconds(5)});

        QCOMPARE(manager.rowCount(), 1);
        QCOMPARE(inserted.count(), 1);
        const QModelIndex row = manager.index(0);
        QCOMPARE(manager.data(row, WindowNotificationManager::TitleRole).toString(), u"更新完成"_s);
        QCOMPARE(manager.data(row, WindowNotificationManager::MessageRole).toString(), u"body"_s);
        // Success reads back as 1 through TypeRole, and QML sees that role under the name "type".
        QCOMPARE(manager.data(row, WindowNotificationManager::TypeRole).toInt(), 1);
        QCOMPARE(manager.roleNames().value(WindowNotificationManager::TypeRole), "type");
        QCOMPARE(manager.At(0).Expiration, TimeSpan::FromSeconds(5));
    }

    void withoutAWindowThereIsNowhereToShow()
    {
        WindowNotificationManager manager;
        manager.Show(Toast(u"lost"_s));
        QCOMPARE(manager.rowCount(), 0);
        // With no window installed, Show neither adds a row nor starts a timer on the clock.
        QCOMPARE(clock->Timers().size(), 0u);
    }

    // Timeline: "five" shown at 0s expires at 5s. At 2s, "stays" gets a zero expiration and "one"
    // expires at 3s. At 3s only "one" has gone, at 4.999s nothing more has, at exactly 5s "five"
    // goes. An hour later a zero expiration still has not expired.
    void aNotificationGoesWhenItsExpirationHasPassed()
    {
        WindowNotificationManager manager;
        manager.Install(window.get());
        manager.Show(Toast(u"five"_s));
        clock->Advance(TimeSpan::FromSeconds(2));
        manager.Show(Toast(u"stays"_s, TimeSpan::Zero()));
        manager.Show(Toast(u"one"_s, TimeSpan::FromSeconds(1)));

        clock->Advance(TimeSpan::FromSeconds(1));
        QCOMPARE(Titles(manager), (QStringList{u"five"_s, u"stays"_s}));
        clock->Advance(TimeSpan::FromMilliseconds(1999));
        QCOMPARE(Titles(manager), (QStringList{u"five"_s, u"stays"_s}));
        clock->Advance(TimeSpan::FromMilliseconds(1));
        QCOMPARE(Titles(manager), (QStringList{u"stays"_s}));
        clock->Advance(TimeSpan::FromSeconds(3600));
        QCOMPARE(Titles(manager), (QStringList{u"stays"_s}));
    }

    void atMostFiveLiveAndANewOnePushesOutTheOldest()
    {
        WindowNotificationManager manager;
        manager.Install(window.get());
        // Seven notifications shown with at most five live, so "1" and "2" are pushed out in the
        // order they arrived.
        for (int i = 1; i <= 7; ++i) {
            manager.Show(Toast(QString::number(i)));
        }
        QCOMPARE(Titles(manager), (QStringList{u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s}));
        // The dropped ones no longer expire anything.
        clock->Advance(TimeSpan::FromSeconds(5));
        // All seven were shown at time zero, so after five seconds the five live ones expire
        // together and the model is empty.
        QCOMPARE(manager.rowCount(), 0);
    }

    void closeRemovesOneAndIgnoresIndexesOutOfRange()
    {
        WindowNotificationManager manager;
        manager.Install(window.get());
        manager.Show(Toast(u"a"_s));
        manager.Show(Toast(u"b"_s));
        manager.Show(Toast(u"c"_s));
        // Close(1) removes "b". With two rows left, -1 and 2 are both out of range and are
        // ignored.
        manager.Close(1);
        manager.Close(-1);
        manager.Close(2);
        QCOMPARE(Titles(manager), (QStringList{u"a"_s, u"c"_s}));
        // The survivors still expire on time, so closing one row leaves the others' timers
        // running.
        clock->Advance(TimeSpan::FromSeconds(5));
        QCOMPARE(manager.rowCount(), 0);
    }

    void qmlFindsTheManagerOfItsWindow()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        // The QML property reads -1 while the window has no manager and otherwise reads the
        // manager's count.
        component.setData("import QtQuick\nimport Korvane.Kit\n"
                          "KitWindow { property int toasts: notificationManager ? notificationManager.count : -1 }",
                          QUrl(u"qrc:/TestNotificationHost.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *qmlWindow = qobject_cast<Korvane::Kit::Window *>(root.get());
        QCOMPARE(root->property("toasts").toInt(), -1);

        WindowNotificationManager manager;
        manager.Install(qmlWindow);
        manager.Show(Toast(u"a"_s));
        QCOMPARE(root->property("toasts").toInt(), 1);
        // Installing on nullptr detaches from the window, which returns the QML property to -1.
        manager.Install(nullptr);
        QCOMPARE(root->property("toasts").toInt(), -1);
    }
};

KORVANE_TEST_MAIN(TestNotificationManager)
#include "tst_notificationmanager.moc"
