#include <Kit/Desktop/DesktopNotifier.h>
#include <Kit/Desktop/LauncherEntry.h>
#include <Kit/Desktop/SessionBus.h>

#include <PrivateSessionBus.h>
#include <TestMain.h>

#include <QDBusPendingCallWatcher>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;
using Korvane::Kit::DesktopNotifier;
using Korvane::Kit::LauncherEntry;
using Korvane::Testing::DesktopListener;
using Korvane::Testing::PrivateSessionBus;

namespace {

DesktopNotifier::Identity Tool()
{
    return {.AppName = u"Example Tool"_s, .DesktopEntry = u"com.example.Tool"_s, .Icon = u"com.example.Tool"_s};
}

// The notifier's calls still waiting for the service's answer.
qsizetype PendingCalls(const DesktopNotifier &notifier)
{
    return notifier.findChildren<QDBusPendingCallWatcher *>().size();
}

// Waits for an answer from the notification service on the process's own connection: whatever the
// service sent this process before it answered has been handled by then.
bool RoundTrip()
{
    QDBusPendingCallWatcher call(QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
        QString::fromLatin1(DesktopNotifier::Service), QString::fromLatin1(DesktopNotifier::Path),
        QString::fromLatin1(DesktopNotifier::Interface), u"GetCapabilities"_s)));
    bool answered = false;
    QObject::connect(&call, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    return QTest::qWaitFor([&answered] { return answered; }) && !call.isError();
}

} // namespace

class TestDesktopBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first, before anything in the process has connected to a session bus.
    void withoutASessionBusNothingIsSentOrSaid()
    {
        // No address, and a runtime directory with no bus in it: a session without D-Bus.
        QTemporaryDir runtime;
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        QVERIFY(!Korvane::Kit::SessionBus());

        LauncherEntry entry(u"com.example.Tool"_s);
        entry.SetProgress(0.5);
        entry.ClearProgress();
        DesktopNotifier notifier(Tool());
        notifier.Notify(u"Done"_s, u"All of it"_s, u"transfer.complete"_s);
        QCOMPARE(PendingCalls(notifier), 0);
        // What the entry would show next time is still kept.
        entry.SetProgress(0.25);
        QCOMPARE(entry.Progress(), 0.25);
        // Any warning printed here fails the test.
        QCoreApplication::processEvents();
    }

    void startThePrivateBus()
    {
        QString error;
        QVERIFY2(m_bus.Start(error), qPrintable(error));
        QVERIFY(Korvane::Kit::SessionBus());
    }

    void launcherEntrySendsEachChangeOnce()
    {
        DesktopListener dock(m_bus.Address(), DesktopListener::Role::LauncherEntryOnly);
        QVERIFY(dock.IsConnected());
        LauncherEntry entry(u"com.example.Tool"_s);
        QCOMPARE(entry.AppUri(), u"application://com.example.Tool.desktop"_s);
        QCOMPARE(entry.ObjectPath(), u"/com/example/Tool/LauncherEntry"_s);

        entry.ClearProgress();   // already hidden: nothing
        entry.SetProgress(0.25); // shown: progress and visibility together
        entry.SetProgress(0.25);
        entry.SetProgress(0.2502); // finer than a dock draws
        entry.SetProgress(0.3);
        entry.SetProgress(1.7); // clamped
        entry.SetProgress(qQNaN());
        entry.ClearProgress();
        entry.ClearProgress();
        entry.SetProgress(1.0); // shown again

        QTRY_COMPARE(dock.updates.size(), 6u);
        const std::vector<QVariantMap> expected{
            {{u"progress"_s, 0.25}, {u"progress-visible"_s, true}},
            {{u"progress"_s, 0.3}},
            {{u"progress"_s, 1.0}},
            {{u"progress"_s, 0.0}},
            {{u"progress-visible"_s, false}},
            {{u"progress"_s, 1.0}, {u"progress-visible"_s, true}},
        };
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(dock.updates[i].path, entry.ObjectPath());
            QCOMPARE(dock.updates[i].appUri, entry.AppUri());
            QCOMPARE(dock.updates[i].properties, expected[i]);
        }
        // Types as docks read them: a double and a boolean.
        QCOMPARE(dock.updates[0].properties.value(u"progress"_s).typeId(), QMetaType::Double);
        QCOMPARE(dock.updates[0].properties.value(u"progress-visible"_s).typeId(), QMetaType::Bool);
    }

    void objectPathsAreValidForAnyDesktopFileName()
    {
        QCOMPARE(LauncherEntry(u"my-tool"_s).ObjectPath(), u"/my_tool/LauncherEntry"_s);
        QCOMPARE(LauncherEntry(u"org.kde.dolphin"_s).ObjectPath(), u"/org/kde/dolphin/LauncherEntry"_s);
        QCOMPARE(LauncherEntry(u"app.Öl..x"_s).ObjectPath(), u"/app/_l/x/LauncherEntry"_s);
    }

    void notifierSendsWhatTheDesktopNeedsAndReplacesItsLast()
    {
        DesktopListener desktop(m_bus.Address(), DesktopListener::Role::AlsoNotificationService);
        DesktopNotifier notifier(Tool());
        notifier.Notify(u"Done"_s, u"a < b & c"_s, u"transfer.complete"_s);
        QTRY_COMPARE(PendingCalls(notifier), 0);
        notifier.Notify(u"Done again"_s, u"plain"_s);
        QTRY_COMPARE(desktop.notifications.size(), 2u);

        const DesktopListener::Notification &first = desktop.notifications[0];
        QCOMPARE(first.appName, u"Example Tool"_s);
        QCOMPARE(first.replacesId, 0u);
        QCOMPARE(first.icon, u"com.example.Tool"_s);
        QCOMPARE(first.summary, u"Done"_s);
        QCOMPARE(first.body, u"a &lt; b &amp; c"_s);
        QCOMPARE(first.actions, QStringList());
        QCOMPARE(first.hints, (QVariantMap{{u"category"_s, u"transfer.complete"_s},
                                  {u"desktop-entry"_s, u"com.example.Tool"_s}}));
        QCOMPARE(first.timeout, -1);

        const DesktopListener::Notification &second = desktop.notifications[1];
        QCOMPARE(second.replacesId, 1u);
        QCOMPARE(second.hints, (QVariantMap{{u"desktop-entry"_s, u"com.example.Tool"_s}}));
        QTRY_COMPARE(PendingCalls(notifier), 0);
    }

    // An action runs when the service reports it for the notification that offered it, and only
    // then: not for another key or another notification's id, nor once the notification has been
    // replaced or closed. The service's signals arrive in the order it sent them, so one that
    // runs an action shows that those before it were seen and ignored.
    void actionsRunForTheirOwnNotificationOnly()
    {
        DesktopListener desktop(m_bus.Address(), DesktopListener::Role::AlsoNotificationService);
        DesktopNotifier notifier(Tool());
        QStringList ran;
        const auto action = [&ran](const QString &key, const QString &label) {
            return DesktopNotifier::Action{.Key = key, .Label = label, .Invoked = [&ran, key] { ran << key; }};
        };
        notifier.Notify(u"Done"_s, u"Saved"_s, u"transfer.complete"_s,
            {action(u"open-folder"_s, u"Open folder"_s), action(u"default"_s, QString())});
        QTRY_COMPARE(PendingCalls(notifier), 0);
        QCOMPARE(desktop.notifications.at(0).actions,
            (QStringList{u"open-folder"_s, u"Open folder"_s, u"default"_s, QString()}));

        desktop.InvokeAction(1, u"no-such-action"_s);
        desktop.InvokeAction(7, u"open-folder"_s);
        desktop.InvokeAction(1, u"open-folder"_s);
        QTRY_COMPARE(ran, QStringList{u"open-folder"_s});
        desktop.InvokeAction(1, u"default"_s);
        QTRY_COMPARE(ran, (QStringList{u"open-folder"_s, u"default"_s}));

        // Replaced by one with an action of its own: the first one's are gone.
        notifier.Notify(u"Done again"_s, u"Saved"_s, {}, {action(u"again"_s, u"Again"_s)});
        QTRY_COMPARE(PendingCalls(notifier), 0);
        desktop.InvokeAction(1, u"open-folder"_s);
        desktop.InvokeAction(2, u"open-folder"_s);
        desktop.InvokeAction(2, u"again"_s);
        QTRY_COMPARE(ran.size(), 3);
        QCOMPARE(ran.last(), u"again"_s);

        // Closed: nothing more runs, while a later notification's action does.
        desktop.Close(2);
        desktop.InvokeAction(2, u"again"_s);
        QVERIFY(RoundTrip());
        QCOMPARE(ran.size(), 3);
        notifier.Notify(u"Third"_s, u"Saved"_s, {}, {action(u"third"_s, u"Third"_s)});
        QTRY_COMPARE(PendingCalls(notifier), 0);
        desktop.InvokeAction(3, u"third"_s);
        QTRY_COMPARE(ran.size(), 4);
        QCOMPARE(ran.last(), u"third"_s);

        // Without actions the notification offers none.
        notifier.Notify(u"Plain"_s, u"body"_s);
        QTRY_COMPARE(desktop.notifications.size(), 4u);
        QCOMPARE(desktop.notifications[3].actions, QStringList());
    }

    void withoutANotificationServiceTheCallEndsSilently()
    {
        DesktopNotifier notifier(Tool());
        notifier.Notify(u"Done"_s, u"Nobody listens"_s);
        QCOMPARE(PendingCalls(notifier), 1);
        // The bus answers that no one has the name; any warning printed here fails the test.
        QTRY_COMPARE(PendingCalls(notifier), 0);
    }

private:
    PrivateSessionBus m_bus;
};

KORVANE_TEST_MAIN(TestDesktopBus)
#include "tst_desktopbus.moc"
