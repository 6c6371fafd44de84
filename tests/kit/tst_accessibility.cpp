/*
 * Checks the accessibility that Korvane::Kit::InstallAccessibility gives QML buttons built on Qt
 * Quick Templates: the name, description, role, actions and states an interface reports, what the
 * press and toggle actions do to the button, and where each button sits in the accessibility tree.
 * Each test gets a fresh window built from SceneQml in init, with accessibility switched on after
 * the window is exposed. Cleanup switches it off and drops the window and the engine, so no test
 * sees another's changes. The helpers Item and Interface find an item by objectName and return its
 * QAccessibleInterface.
 */
#include <Kit/Controls/Accessibility.h>

#include <TestMain.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Buttons as the views build them: on the templates, named through Accessible.name, the tool
// tip or the text, one disabled, one checkable, one inside an accessible container.
constexpr auto SceneQml = R"(
import QtQuick
import QtQuick.Templates as T

Window {
    width: 600; height: 100
    Row {
        T.Button { objectName: "stop"; width: 40; height: 40; Accessible.name: "Stop" }
        T.Button { objectName: "download"; width: 40; height: 40; enabled: false; T.ToolTip.text: "Download" }
        T.Button { objectName: "restart"; width: 40; height: 40; text: "Restart" }
        T.Button {
            objectName: "resume"; width: 40; height: 40
            Accessible.name: "Resume"; T.ToolTip.text: "Restarts the download"
        }
        T.Button {
            objectName: "legacy"; width: 40; height: 40
            Accessible.name: "Legacy"; Accessible.onPressAction: clicked()
        }
        T.AbstractButton {
            objectName: "start"; width: 40; height: 40; checkable: true
            T.ToolTip.text: checked ? "Pause" : "Download"
        }
        Rectangle {
            objectName: "panel"; width: 40; height: 40
            Accessible.role: Accessible.Pane; Accessible.name: "Panel"
            T.Button { objectName: "inner"; anchors.fill: parent; Accessible.name: "Inner" }
        }
        T.Button { objectName: "hidden"; width: 40; height: 40; visible: false; Accessible.name: "Hidden" }
        T.RadioButton { objectName: "radio"; width: 40; height: 40; checked: true; text: "Fast" }
        T.Button {
            objectName: "checkableButton"; width: 40; height: 40; checkable: true; Accessible.name: "Mute"
        }
    }
}
)";

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed once for the whole run, before init builds any window, so every scene the
        // tests build has it in place.
        Korvane::Kit::InstallAccessibility();
        Korvane::Kit::InstallAccessibility(); // a second call changes nothing
    }

    void init()
    {
        // A new engine per test, so enabled, checked and connected state that one test changes on
        // the scene's items never reaches the next test.
        m_engine = std::make_unique<QQmlEngine>();
        QQmlComponent component(m_engine.get());
        // The URL is only the component's base URL; the QML text itself is SceneQml.
        component.setData(SceneQml, QUrl(u"qrc:/AccessibilityScene.qml"_s));
        QVERIFY2(component.isReady(), qPrintable(component.errorString()));
        // The caller owns what create() returns, so the unique_ptr takes it. The cast gives null
        // if the root is not a QQuickWindow, and the next check catches that.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY(m_window);
        m_window->show();
        // Waiting for exposure lets the later mouse clicks and screen-coordinate checks act on a
        // window that is really shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // What a screen reader's arrival does: the controls join the accessibility tree. The
        // offscreen platform has no bridge, so nothing is sent anywhere.
        QAccessible::setActive(true);
    }

    void cleanup()
    {
        // The window is reset before the engine that created its items.
        QAccessible::setActive(false);
        m_window.reset();
        m_engine.reset();
        // Only clickHandlerSeesTheNewStateAndMayDisableTheButton fills this list, through
        // RecordCheckedAndDisable.
        m_checkedSeenByHandler.clear();
    }

    // Each row names a button by objectName and gives the name, description, role and action names
    // its interface must report.
    void describesEachButton_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QStringList>("actions");

        // The action names come from Qt's own constants, so the comparison matches the strings the
        // interface returns.
        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        const QString focus = QAccessibleActionInterface::setFocusAction();
        QTest::newRow("Accessible.name") << u"stop"_s << u"Stop"_s << QString() << QAccessible::Button << QStringList{press, focus};
        QTest::newRow("tool tip, disabled") << u"download"_s << u"Download"_s << QString() << QAccessible::Button << QStringList{press, focus};
        QTest::newRow("text") << u"restart"_s << u"Restart"_s << QString() << QAccessible::Button << QStringList{press, focus};
        QTest::newRow("name and tool tip") << u"resume"_s << u"Resume"_s << u"Restarts the download"_s << QAccessible::Button << QStringList{press, focus};
        // "start" is unchecked at the start, so its tool tip binding gives "Download". As a
        // checkable button it reports CheckBox, and toggle is listed before press.
        QTest::newRow("checkable") << u"start"_s << u"Download"_s << QString() << QAccessible::CheckBox << QStringList{toggle, press, focus};
        QTest::newRow("checkable Button") << u"checkableButton"_s << u"Mute"_s << QString() << QAccessible::CheckBox << QStringList{toggle, press, focus};
        // A radio button keeps the RadioButton role instead of becoming CheckBox, yet it gains the
        // toggle action like the checkable buttons do.
        QTest::newRow("radio button keeps its role") << u"radio"_s << u"Fast"_s << QString() << QAccessible::RadioButton << QStringList{toggle, press, focus};
    }

    void describesEachButton()
    {
        QFETCH(QString, button);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QFETCH(QAccessible::Role, role);
        QFETCH(QStringList, actions);
        // Interface aborts the run through Item if the name is missing, so a null here can only
        // come from Qt giving no interface.
        QAccessibleInterface *iface = Interface(button);
        QVERIFY(iface);
        QVERIFY(iface->isValid());
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(iface->text(QAccessible::Description), description);
        QCOMPARE(iface->role(), role);
        QVERIFY(iface->actionInterface());
        // The whole lists are compared, so the order of the action names matters as well as their
        // membership.
        QCOMPARE(iface->actionInterface()->actionNames(), actions);
    }

    void statesFollowTheButton()
    {
        QQuickItem *stop = Item(u"stop"_s);
        QAccessibleInterface *iface = Interface(u"stop"_s);
        // The states are read again after each change below, so the interface reflects the item at
        // the moment it is queried.
        QVERIFY(!iface->state().disabled);
        QVERIFY(!iface->state().invisible);
        QVERIFY(!iface->state().checkable);
        QVERIFY(iface->state().focusable);
        // "download" is disabled in the QML, and "hidden" is declared with visible: false.
        QVERIFY(Interface(u"download"_s)->state().disabled);
        QVERIFY(Interface(u"hidden"_s)->state().invisible);

        stop->setEnabled(false);
        QVERIFY(iface->state().disabled);
        stop->setEnabled(true);
        QVERIFY(!iface->state().disabled);

        // A disabled ancestor disables the button too.
        QQuickItem *panel = Item(u"panel"_s);
        // The panel is not re-enabled; cleanup destroys the window, so the next test starts with
        // the panel enabled again.
        panel->setEnabled(false);
        QVERIFY(Interface(u"inner"_s)->state().disabled);

        QQuickItem *start = Item(u"start"_s);
        QAccessibleInterface *toggle = Interface(u"start"_s);
        QVERIFY(toggle->state().checkable);
        QVERIFY(!toggle->state().checked);
        // Setting checked directly rather than clicking tests the state on its own. The tool tip
        // binding switches on checked, so the name changes with it.
        start->setProperty("checked", true);
        QVERIFY(toggle->state().checked);
        QCOMPARE(toggle->text(QAccessible::Name), u"Pause"_s); // it follows the tool tip
    }

    // clicks is the expected number of clicked() signals, checkedAfter is the checked property
    // after the action, and checkedChanges is the number of checkedChanged() signals.
    void pressRunsTheClickOnceUnlessDisabled_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<bool>("checkedAfter");
        QTest::addColumn<int>("checkedChanges");

        const QString press = QAccessibleActionInterface::pressAction();
        const QString toggle = QAccessibleActionInterface::toggleAction();
        QTest::newRow("press") << u"stop"_s << press << true << 1 << false << 0;
        QTest::newRow("press, disabled") << u"stop"_s << press << false << 0 << false << 0;
        QTest::newRow("press, own onPressAction in QML") << u"legacy"_s << press << true << 1 << false << 0;
        // "stop" is not checkable and has no toggle among its actions (see describesEachButton),
        // so toggling it does nothing.
        QTest::newRow("toggle on a plain button") << u"stop"_s << toggle << true << 0 << false << 0;
        QTest::newRow("press checkable") << u"start"_s << press << true << 1 << true << 1;
        QTest::newRow("toggle checkable") << u"start"_s << toggle << true << 1 << true << 1;
        QTest::newRow("toggle checkable, disabled") << u"start"_s << toggle << false << 0 << false << 0;
        // The radio button is already checked. A press emits clicked once, but the button stays
        // checked, so no checkedChanged is emitted.
        QTest::newRow("press checked radio button") << u"radio"_s << press << true << 1 << true << 0;
        // "hidden" is enabled but not visible, and a press on it is expected to emit nothing.
        QTest::newRow("press hidden") << u"hidden"_s << press << true << 0 << false << 0;
    }

    void pressRunsTheClickOnceUnlessDisabled()
    {
        QFETCH(QString, button);
        QFETCH(QString, action);
        QFETCH(bool, enabled);
        QFETCH(int, clicks);
        QFETCH(bool, checkedAfter);
        QFETCH(int, checkedChanges);
        QQuickItem *item = Item(button);
        // enabled is set even for the rows that leave it true, so each row starts from exactly the
        // value it names.
        item->setEnabled(enabled);
        // String-based SIGNAL connections are used because the item is only known as a QQuickItem,
        // and the signals belong to the QML button type.
        QSignalSpy clicked(item, SIGNAL(clicked()));
        QSignalSpy checkedChanged(item, SIGNAL(checkedChanged()));

        Interface(button)->actionInterface()->doAction(action);

        QCOMPARE(clicked.size(), clicks);
        QCOMPARE(item->property("checked").toBool(), checkedAfter);
        QCOMPARE(checkedChanged.size(), checkedChanges);
    }

    // The same signals as a click with the mouse, so handlers cannot tell the two apart.
    void pressMatchesAPointerClick_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("button") << u"stop"_s;
        QTest::newRow("checkable") << u"start"_s;
        QTest::newRow("checked radio button") << u"radio"_s;
    }

    void pressMatchesAPointerClick()
    {
        QFETCH(QString, button);
        QQuickItem *item = Item(button);
        QSignalSpy clicked(item, SIGNAL(clicked()));
        QSignalSpy toggled(item, SIGNAL(toggled()));
        QSignalSpy checkedChanged(item, SIGNAL(checkedChanged()));
        // For a window's content, scene coordinates are window coordinates, which is what
        // mouseClick expects.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre);
        // The counts are taken in the order clicked, toggled, checkedChanged, and the press below
        // is compared in the same order.
        const QList<qsizetype> byPointer{clicked.size(), toggled.size(), checkedChanged.size()};
        // This guards against a click that missed the item; otherwise both lists could be all zero
        // and match without testing anything.
        QVERIFY(clicked.size() == 1);
        clicked.clear();
        toggled.clear();
        checkedChanged.clear();
        // The press acts on the state the pointer click left behind. For "start", the click checks
        // it and the press unchecks it, each giving one toggled and one checkedChanged.
        Interface(button)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        const QList<qsizetype> byPress{clicked.size(), toggled.size(), checkedChanged.size()};

        QCOMPARE(byPress, byPointer);
    }

    void clickHandlerSeesTheNewStateAndMayDisableTheButton()
    {
        QQuickItem *start = Item(u"start"_s);
        // The string-based connect needs the slot to be a declared slot, so
        // RecordCheckedAndDisable is public Q_SLOTS.
        connect(start, SIGNAL(clicked()), this, SLOT(RecordCheckedAndDisable())); // as a command would
        QAccessibleActionInterface *action = Interface(u"start"_s)->actionInterface();

        action->doAction(QAccessibleActionInterface::pressAction());
        // The handler sees checked already true, so the press changes the state before clicked is
        // emitted, as a pointer click does.
        QCOMPARE(m_checkedSeenByHandler, QList<bool>{true});
        QVERIFY(!start->isEnabled());
        action->doAction(QAccessibleActionInterface::pressAction()); // ignored: disabled now
        QCOMPARE(m_checkedSeenByHandler.size(), 1);

        // Once re-enabled, the next press unchecks the button. The handler records false and
        // disables the button again.
        start->setEnabled(true);
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(m_checkedSeenByHandler, (QList<bool>{true, false}));
    }

    void treeCanBeWalkedFromTheWindow()
    {
        QAccessibleInterface *windowIface = QAccessible::queryAccessibleInterface(m_window.get());
        QVERIFY(windowIface);
        QAccessibleInterface *stop = Interface(u"stop"_s);
        QCOMPARE(stop->window(), m_window.get());
        // The Row in between does not appear in the tree: the button's parent is the window's own
        // interface.
        QCOMPARE(stop->parent(), windowIface);
        QVERIFY(windowIface->indexOfChild(stop) >= 0);
        QCOMPARE(windowIface->child(windowIface->indexOfChild(stop)), stop);
        // The button exposes no children of its own.
        QCOMPARE(stop->childCount(), 0);

        // Inside an accessible container the container is the parent; other items keep Qt's
        // own interface.
        QAccessibleInterface *panel = Interface(u"panel"_s);
        QCOMPARE(panel->role(), QAccessible::Pane);
        QCOMPARE(panel->text(QAccessible::Name), u"Panel"_s);
        QAccessibleInterface *inner = Interface(u"inner"_s);
        QCOMPARE(inner->parent(), panel);
        // The panel has exactly one child, and that child is the button it contains.
        QCOMPARE(panel->childCount(), 1);
        QCOMPARE(panel->child(0), inner);

        // On the screen where the item is.
        QQuickItem *item = Item(u"restart"_s);
        // rect() is in screen coordinates, so the item's top-left corner goes from the scene to
        // the window and then to global coordinates.
        const QPoint topLeft = m_window->mapToGlobal(item->mapToScene(QPointF(0, 0)).toPoint());
        // The Row places its 40-pixel items one after another, so "restart", the third item, sits
        // at x = 80 in the window.
        QCOMPARE(Interface(u"restart"_s)->rect(), QRect(topLeft, QSize(40, 40)));
        // Adding 20 on each axis hits the centre of the 40 by 40 button.
        QCOMPARE(windowIface->childAt(topLeft.x() + 20, topLeft.y() + 20), Interface(u"restart"_s));
    }

public Q_SLOTS:
    void RecordCheckedAndDisable()
    {
        // sender() is the button that emitted clicked(). The slot is only connected to QQuickItem
        // buttons, so the cast is not null.
        auto *button = qobject_cast<QQuickItem *>(sender());
        m_checkedSeenByHandler.append(button->property("checked").toBool());
        button->setEnabled(false);
    }

private:
    // A missing objectName means the scene and the test disagree, so qFatal stops the whole run
    // instead of failing one test.
    [[nodiscard]] QQuickItem *Item(const QString &name) const
    {
        auto *item = m_window->findChild<QQuickItem *>(name);
        if (!item) {
            qFatal("no item %s in the scene", qPrintable(name));
        }
        return item;
    }

    // This may return null; describesEachButton checks for that before using the result.
    [[nodiscard]] QAccessibleInterface *Interface(const QString &name) const
    {
        return QAccessible::queryAccessibleInterface(Item(name));
    }

    // The engine is declared before the window, so even without cleanup the window is destroyed
    // first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    QList<bool> m_checkedSeenByHandler;
};

KORVANE_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
