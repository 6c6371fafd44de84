/*
 * Tests a command built from an action and an optional predicate. Execute runs the action whatever
 * its argument and never consults the predicate. CanExecute calls the predicate on every call and
 * is true when there is none. canExecuteChanged fires only when RaiseCanExecuteChanged is called.
 * In QML, a binding to canExecute therefore keeps its old value until that signal arrives, while
 * Execute can still be called from script.
 */
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Core/RelayCommand.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

using namespace Qt::StringLiterals;

class TestRelayCommand : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void executeRunsTheActionWhateverTheParameter()
    {
        int runs = 0;
        // The predicate always returns false, yet both calls run the action, one with no argument
        // and one with 42.
        Korvane::Kit::RelayCommand command([&] { ++runs; }, [] { return false; });
        command.Execute();
        command.Execute(42);
        // The predicate is the button's business; Execute itself does not ask it.
        QCOMPARE(runs, 2);
    }

    void canExecuteAsksThePredicateEachTime()
    {
        bool allowed = true;
        Korvane::Kit::RelayCommand command([] {}, [&] { return allowed; });
        QVERIFY(command.CanExecute());
        allowed = false;
        QVERIFY(!command.CanExecute(u"ignored"_s));
        // A command built with only an action can always execute.
        QVERIFY(Korvane::Kit::RelayCommand([] {}).CanExecute());
    }

    void canExecuteChangedIsRaisedOnlyWhenTold()
    {
        bool allowed = true;
        Korvane::Kit::RelayCommand command([] {}, [&] { return allowed; });
        QSignalSpy spy(&command, &Korvane::Kit::RelayCommand::canExecuteChanged);
        allowed = false;
        // Asking again after the predicate has changed emits nothing. The signal comes only from
        // the explicit raise.
        command.CanExecute();
        QCOMPARE(spy.count(), 0);
        command.RaiseCanExecuteChanged();
        QCOMPARE(spy.count(), 1);
    }

    void qmlBindsToCanExecuteAndRunsExecute()
    {
        bool allowed = true;
        int runs = 0;
        Korvane::Kit::RelayCommand command([&] { ++runs; }, [&] { return allowed; });
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Korvane.Kit\n"
                          "QtObject { required property RelayCommand command\n"
                          "  property bool enabled: command.canExecute\n"
                          "  function click() { command.Execute() } }",
                          QUrl(u"qrc:/TestRelayCommand.qml"_s));
        // The command is handed to the required property as a pointer. root is declared after
        // command, so it is destroyed first and never outlives the command.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"command"_s, QVariant::fromValue(&command)}}));
        QVERIFY2(root, qPrintable(component.errorString()));

        QCOMPARE(root->property("enabled").toBool(), true);
        allowed = false;
        // The binding keeps its cached true after allowed changes, because nothing has signalled
        // yet.
        QCOMPARE(root->property("enabled").toBool(), true);
        command.RaiseCanExecuteChanged();
        QCOMPARE(root->property("enabled").toBool(), false);
        // click calls Execute with no argument, which runs the action once.
        QMetaObject::invokeMethod(root.get(), "click");
        QCOMPARE(runs, 1);
    }
};

KORVANE_TEST_MAIN(TestRelayCommand)
#include "tst_relaycommand.moc"
