/*
 * Tests the kit's QML controls in live windows: buttons, toggle buttons, selectable text, progress
 * bars and dynamic images. Before each test function, init builds a fresh Application in the light
 * variant, a Theme and a configured engine. It adds a RecordingProvider under the "adaptive" id,
 * so the image requests DynamicImage makes land in m_requests. cleanup tears these down in the
 * reverse order, window first. Show builds each scene from a QML snippet and waits until the
 * window is exposed. Find fetches items by object name. ThemeColour turns a theme property name,
 * or a "base+over" blend of two, into the colour a control is expected to show.
 */
#include <Kit/App/Application.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Core/RelayCommand.h>
#include <Kit/Theme/Theme.h>

#include <TestMain.h>

#include <QAccessible>
#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <cmath>

using namespace Qt::StringLiterals;
using Variant = Korvane::Kit::Application::ThemeVariant;

namespace {

// Stands in for the program's adaptive provider: records what it is asked for.
class RecordingProvider : public QQuickImageProvider
{
public:
    struct Request
    {
        QString id;
        QSize requestedSize;
    };

    // The request list is owned by the caller and must outlive the provider, which the engine
    // owns.
    explicit RecordingProvider(std::vector<Request> *requests)
        : QQuickImageProvider(QQuickImageProvider::Image)
        , m_requests(requests)
    {
    }

    // Records every call, then answers with a black image of the requested size, or 256x256 when
    // no valid size was asked for, and reports that size back.
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override
    {
        m_requests->push_back({ id, requestedSize });
        QImage image(requestedSize.isValid() ? requestedSize : QSize(256, 256), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        *size = image.size();
        return image;
    }

private:
    std::vector<Request> *m_requests;
};

// Reads a colour property by name; a missing property gives an invalid QColor, which then fails
// the comparison.
QColor Colour(const QObject *object, const char *property)
{
    return object->property(property).value<QColor>();
}

// The item's centre in scene coordinates, rounded to whole pixels for QTest's mouse events.
QPoint Centre(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

} // namespace

class TestKitControls : public QObject
{
    Q_OBJECT

private:
    // Shows a window whose content is `items` (QML, importing QtQuick and Korvane.Kit).
    QQuickWindow *Show(const QByteArray &items)
    {
        // The snippet is wrapped in a visible Window coloured Theme.windowBackground, which
        // themeChangeRepaintsAtOnce samples. A failure calls qFatal and ends the whole run, since
        // no test can go on without its scene.
        QQmlComponent component(m_engine.get());
        component.setData(
            "import QtQuick\nimport Korvane.Kit\nWindow {\n width: 320; height: 200; visible: true\n color: "
            "Theme.windowBackground\n"
                + items + "\n}",
            QUrl(u"qrc:/tst_kitcontrols/Scene.qml"_s));
        // Replacing m_window destroys any earlier scene first.
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qFatal("the window was not exposed");
        }
        return m_window.get();
    }

    // Looks a child up by object name in the current window; a missing name is fatal, so callers
    // can dereference the result.
    template <typename T = QQuickItem> T *Find(const QString &name) const
    {
        auto *object = m_window->findChild<T *>(name);
        if (!object) {
            qFatal("no %ls in the scene", qUtf16Printable(name));
        }
        return object;
    }

    // Maps a name from the look tables to a colour: "transparent" directly, a theme property by
    // name, or a "base+over" blend.
    QColor ThemeColour(const QString &name) const
    {
        if (name == u"transparent"_s) {
            return QColor(Qt::transparent);
        }
        // "base+over": the colour `over` laid over `base`.
        if (const qsizetype plus = name.indexOf(u'+'); plus > 0) {
            const QColor base = ThemeColour(name.left(plus));
            const QColor over = ThemeColour(name.mid(plus + 1));
            // Source-over blending: with over alpha 0.1, a base red of 0.2 and an over red of 1.0
            // give 1.0 * 0.1 + 0.2 * 0.9 = 0.28. The alpha channel mixes the base alpha with 1, so
            // an opaque base stays opaque.
            const auto mix = [&](float b, float o) { return o * over.alphaF() + b * (1 - over.alphaF()); };
            return QColor::fromRgbF(mix(base.redF(), over.redF()), mix(base.greenF(), over.greenF()),
                mix(base.blueF(), over.blueF()), mix(base.alphaF(), 1));
        }
        // The name is read as a property of the Theme object, e.g. "accentHover".
        return Colour(m_theme.get(), name.toLatin1().constData());
    }

    std::unique_ptr<Korvane::Kit::Application> m_application;
    std::unique_ptr<Korvane::Kit::Theme> m_theme;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QQuickWindow> m_window;
    // Filled by the RecordingProvider that init adds; cleared in init so each test sees only its
    // own requests.
    std::vector<RecordingProvider::Request> m_requests;

private Q_SLOTS:
    void init()
    {
        m_application = std::make_unique<Korvane::Kit::Application>();
        // Every test starts in the light variant, whatever the platform's setting is.
        m_application->SetRequestedThemeVariant(Variant::Light);
        m_theme = std::make_unique<Korvane::Kit::Theme>();
        m_engine = std::make_unique<QQmlEngine>();
        Korvane::Kit::ConfigureQmlEngine(*m_engine);
        m_requests.clear();
        // Added after ConfigureQmlEngine, under the same "adaptive" id, so DynamicImage's requests
        // reach the recorder instead of the kit's own provider.
        m_engine->addImageProvider(u"adaptive"_s, new RecordingProvider(&m_requests));
    }

    void cleanup()
    {
        // Destroyed in reverse order of creation: the window's items before the engine that made
        // them, the theme before the application.
        m_window.reset();
        m_engine.reset();
        m_theme.reset();
        m_application.reset();
    }

    void buttonLook_data()
    {
        QTest::addColumn<QStringList>("classes");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<QString>("foreground");

        // One row per class set: the expected background fill for each state and the foreground at
        // rest, hover and pressed. Every look expects disabledForeground when disabled.
        struct Look
        {
            const char *name;
            QStringList classes;
            const char *rest, *hover, *pressed, *disabled, *foreground;
        };
        const Look looks[] = {
            { "plain", {}, "controlFill", "controlFillHover", "controlFillPressed", "controlFillDisabled",
                "foreground" },
            { "accent", { u"accent"_s }, "accent", "accentHover", "accentPressed", "controlFillDisabled",
                "accentForeground" },
            { "danger", { u"danger"_s }, "danger", "dangerHover", "dangerPressed", "controlFillDisabled",
                "dangerForeground" },
            { "success", { u"success"_s }, "success", "success+subtleFillHover", "success+subtleFillPressed",
                "controlFillDisabled", "successForeground" },
            { "subtle", { u"theme-subtle"_s }, "transparent", "subtleFillHover", "subtleFillPressed", "transparent",
                "foreground" },
            { "subtle accent", { u"theme-subtle"_s, u"accent"_s }, "transparent", "accentSubtleFillHover",
                "accentSubtleFillPressed", "transparent", "accentText" },
            { "subtle danger", { u"danger"_s, u"theme-subtle"_s }, "transparent", "dangerSubtleFillHover",
                "dangerSubtleFillPressed", "transparent", "dangerText" },
        };
        // Four rows per look, seven looks, 28 rows in all.
        for (const Look &look : looks) {
            const auto fg = QString::fromLatin1(look.foreground);
            QTest::addRow("%s, rest", look.name) << look.classes << u"rest"_s << QString::fromLatin1(look.rest) << fg;
            QTest::addRow("%s, hover", look.name)
                << look.classes << u"hover"_s << QString::fromLatin1(look.hover) << fg;
            QTest::addRow("%s, pressed", look.name)
                << look.classes << u"pressed"_s << QString::fromLatin1(look.pressed) << fg;
            QTest::addRow("%s, disabled", look.name)
                << look.classes << u"disabled"_s << QString::fromLatin1(look.disabled) << u"disabledForeground"_s;
        }
    }

    void buttonLook()
    {
        QFETCH(QStringList, classes);
        QFETCH(QString, state);
        QFETCH(QString, fill);
        QFETCH(QString, foreground);

        QQuickWindow *window = Show(R"(
            KitButton { objectName: "button"; x: 20; y: 20; text: "Go" }
            Item { objectName: "elsewhere"; x: 200; y: 150; width: 10; height: 10 }
        )");
        auto *button = Find(u"button"_s);
        // Classes are set after the button exists, so the look must follow a change rather than
        // only the initial value.
        button->setProperty("classes", classes);
        auto *background = button->property("background").value<QQuickItem *>();
        QVERIFY(background);

        // The pointer starts off the button, so the rest and disabled rows see no hover.
        QTest::mouseMove(window, Centre(Find(u"elsewhere"_s)));
        if (state == u"disabled"_s) {
            button->setEnabled(false);
        }
        if (state == u"hover"_s || state == u"pressed"_s) {
            QTest::mouseMove(window, Centre(button));
            // Hover arrives through the event loop, hence the wait before pressing or comparing.
            QTRY_VERIFY(button->property("hovered").toBool());
        }
        if (state == u"pressed"_s) {
            // The button is held down while the colours are compared, and released afterwards so
            // the press does not carry into teardown.
            QTest::mousePress(window, Qt::LeftButton, {}, Centre(button));
        }

        // Compared at once, with no wait: the test expects the fill to change without a
        // transition.
        QCOMPARE(Colour(background, "color"), ThemeColour(fill));
        QCOMPARE(Colour(button, "foregroundColor"), ThemeColour(foreground));

        if (state == u"pressed"_s) {
            QTest::mouseRelease(window, Qt::LeftButton, {}, Centre(button));
        }
    }

    void focusRingShowsForKeyboardFocusOnly()
    {
        QQuickWindow *window = Show(R"(
            Row {
                x: 10; y: 10; spacing: 10
                KitButton { objectName: "first"; text: "One" }
                KitButton { objectName: "second"; text: "Two" }
                KitToggleButton { objectName: "toggle"; width: 40; height: 40 }
            }
        )");
        // The ring is a child named "focusRing" inside each control's background.
        auto ring = [this](const QString &name) {
            auto *background = Find(name)->property("background").value<QQuickItem *>();
            return background->findChild<QQuickItem *>(u"focusRing"_s);
        };
        QVERIFY(ring(u"first"_s) && ring(u"second"_s) && ring(u"toggle"_s));

        // Focus from the pointer: the button gets active focus but shows no ring.
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(Find(u"second"_s)));
        QVERIFY(Find(u"second"_s)->hasActiveFocus());
        QVERIFY(!ring(u"second"_s)->isVisible());

        // Tab from "second" reaches the toggle, which shows the ring; "second" loses its ring.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(Find(u"toggle"_s)->hasActiveFocus());
        QVERIFY(ring(u"toggle"_s)->isVisible());
        QVERIFY(!ring(u"second"_s)->isVisible());
        // The ring is drawn as a border only: a transparent fill with the theme's focus-ring
        // colour on the border.
        QCOMPARE(Colour(ring(u"toggle"_s), "color").alpha(), 0);
        QCOMPARE(ring(u"toggle"_s)->property("border").value<QObject *>()->property("color").value<QColor>(),
            m_theme->FocusRing());

        // Tab from the last control wraps round to the first.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(Find(u"first"_s)->hasActiveFocus());
        QVERIFY(ring(u"first"_s)->isVisible());
        QVERIFY(!ring(u"toggle"_s)->isVisible());
    }

    // Read-only text: the pointer selects it, Ctrl+C copies it, keys do not change it, and Tab
    // passes it by.
    void selectableTextSelectsCopiesAndStaysOutOfTheTabChain()
    {
        QQuickWindow *window = Show(R"(
            Column {
                x: 10; y: 10; spacing: 10
                KitButton { objectName: "button"; text: "One" }
                SelectableTextBlock { objectName: "text"; text: "Speed：2.50 MB/s" }
            }
        )");
        QQuickItem *text = Find(u"text"_s);
        const qreal middle = text->height() / 2;
        // A drag from x = 1 to width - 1 along the middle row should select the whole text,
        // including its full-width colon.
        QTest::mousePress(window, Qt::LeftButton, {}, text->mapToScene({ 1, middle }).toPoint());
        QTest::mouseMove(window, text->mapToScene({ text->width() - 1, middle }).toPoint());
        QTest::mouseRelease(window, Qt::LeftButton, {}, text->mapToScene({ text->width() - 1, middle }).toPoint());
        QCOMPARE(text->property("selectedText").toString(), u"Speed：2.50 MB/s"_s);
        QVERIFY(text->hasActiveFocus());

        // Cleared first, so the comparison below cannot pass on earlier clipboard content.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), u"Speed：2.50 MB/s"_s);
        // Backspace and X must leave the read-only text unchanged.
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_X);
        QCOMPARE(text->property("text").toString(), u"Speed：2.50 MB/s"_s);

        // With the text out of the tab chain, the button is the only stop left, so Tab must come
        // back to it.
        Find(u"button"_s)->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(!text->hasActiveFocus());
        QVERIFY(Find(u"button"_s)->hasActiveFocus());
    }

    void commandsKeysAndFocusHandOff()
    {
        QQuickWindow *window = Show(R"(
            Row {
                x: 10; y: 10; spacing: 10
                KitButton { objectName: "first"; toolTipText: "First" }
                KitToggleButton { objectName: "toggle"; width: 40; height: 40 }
                KitButton { objectName: "last"; toolTipText: "Last" }
            }
        )");
        // A RelayCommand whose execute callback counts runs and whose can-execute callback reads
        // `can`. Allow changes `can` and raises CanExecuteChanged so the bound button re-reads it.
        struct Target
        {
            bool can = true;
            int runs = 0;
            Korvane::Kit::RelayCommand command;
            Target()
                : command([this] { ++runs; }, [this] { return can; })
            {
            }
            void Allow(bool allow)
            {
                can = allow;
                command.RaiseCanExecuteChanged();
            }
        };
        Target first, toggle, last;
        auto *firstButton = Find(u"first"_s);
        auto *toggleButton = Find(u"toggle"_s);
        auto *lastButton = Find(u"last"_s);
        firstButton->setProperty("command", QVariant::fromValue(&first.command));
        toggleButton->setProperty("command", QVariant::fromValue(&toggle.command));
        lastButton->setProperty("command", QVariant::fromValue(&last.command));

        // Space, Enter and Return click the focused button; a held key clicks once.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(firstButton->hasActiveFocus());
        // Space, Return and Enter run the command once each (3). The held Return, with an
        // auto-repeat press between its press and release, adds one run, making 4.
        QTest::keyClick(window, Qt::Key_Space);
        QTest::keyClick(window, Qt::Key_Return);
        QTest::keyClick(window, Qt::Key_Enter);
        QTest::keyPress(window, Qt::Key_Return);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QGuiApplication::sendEvent(window, &repeat);
        QTest::keyRelease(window, Qt::Key_Return);
        QCOMPARE(first.runs, 4);
        // Tab moves on to the toggle; Return runs its command once and also checks it.
        QTest::keyClick(window, Qt::Key_Tab);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(toggle.runs, 1);
        QVERIFY(toggleButton->property("checked").toBool());

        // A command that cannot execute disables its button, which hands the keyboard focus on.
        toggle.Allow(false);
        QVERIFY(!toggleButton->isEnabled());
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(toggle.runs, 1);
        QTRY_VERIFY(lastButton->hasActiveFocus());
        QVERIFY(lastButton->property("visualFocus").toBool());

        // Back and forth in one go: the button keeps its focus.
        last.Allow(false);
        last.Allow(true);
        // A short wait lets any deferred hand-off run before the check.
        QTest::qWait(10);
        QVERIFY(lastButton->hasActiveFocus());

        // The hand-off skips disabled buttons and wraps; focus from the pointer stays unringed.
        toggle.Allow(true);
        // The click runs the first command (5 runs) and gives first pointer focus.
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(firstButton));
        QCOMPARE(first.runs, 5);
        QVERIFY(firstButton->hasActiveFocus());
        toggle.Allow(false);
        // Disabling first hands focus past the disabled toggle to "last". Because the focus came
        // from the pointer, no ring is shown.
        first.Allow(false);
        QTRY_VERIFY(lastButton->hasActiveFocus());
        QVERIFY(!lastButton->property("visualFocus").toBool());

        // Without a command a button is enabled; a click changes nothing else.
        lastButton->setProperty("command", QVariant());
        last.Allow(false);
        QVERIFY(lastButton->isEnabled());
    }

    void toolTipShowsWhileHovered()
    {
        QQuickWindow *window = Show(R"(
            KitButton { objectName: "button"; x: 20; y: 20; toolTipText: "Stop" }
            Item { objectName: "elsewhere"; x: 200; y: 150; width: 10; height: 10 }
        )");
        auto *button = Find(u"button"_s);
        // None is made before the pointer first comes; then it waits for its delay.
        QVERIFY(!button->property("toolTip").value<QObject *>());
        QTest::mouseMove(window, Centre(button));
        QTRY_VERIFY(button->property("toolTip").value<QObject *>());
        auto *toolTip = button->property("toolTip").value<QObject *>();
        QCOMPARE(toolTip->property("text").toString(), u"Stop"_s);
        // The tool tip exists at once but opens only after its delay.
        QVERIFY(!toolTip->property("opened").toBool());
        QTRY_VERIFY(toolTip->property("opened").toBool());
        QTest::mouseMove(window, Centre(Find(u"elsewhere"_s)));
        QTRY_VERIFY(!toolTip->property("visible").toBool());

        // No text, no tool tip.
        button->setProperty("toolTipText", u""_s);
        QTest::mouseMove(window, Centre(button));
        QTRY_VERIFY(button->property("hovered").toBool());
        QTest::qWait(toolTip->property("delay").toInt() + 100);
        QVERIFY(!toolTip->property("visible").toBool());

        // A disabled button offers none, and one that is disabled under the pointer closes it.
        button->setProperty("toolTipText", u"Stop"_s);
        QTRY_VERIFY(toolTip->property("opened").toBool());
        button->setEnabled(false);
        QTRY_VERIFY(!toolTip->property("visible").toBool());
        QTest::mouseMove(window, Centre(Find(u"elsewhere"_s)));
        QTest::mouseMove(window, Centre(button));
        // Disabled and hovered afresh: past the delay plus 100 ms, still nothing opens.
        QTest::qWait(toolTip->property("delay").toInt() + 100);
        QVERIFY(!toolTip->property("visible").toBool());
    }

    void accessibleNameRoleStateAndPress()
    {
        Show(R"(
            Row {
                KitButton { objectName: "icon"; toolTipText: "Resume" }
                KitButton { objectName: "text"; text: "Start"; toolTipText: "Starts it" }
                KitToggleButton { objectName: "toggle"; toolTipText: checked ? "Pause" : "Download" }
                KitProgressBar { objectName: "bar"; value: 42.4 }
            }
        )");
        // Fatal when a control has no accessible interface, so every check below can dereference
        // the result.
        auto accessible = [this](const QString &object) {
            QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(Find(object));
            if (!interface) {
                qFatal("%ls has no accessible interface", qUtf16Printable(object));
            }
            return interface;
        };
        // An icon-only button is named by its tool tip text; a button with text is named by the
        // text, not the tip.
        QCOMPARE(accessible(u"icon"_s)->text(QAccessible::Name), u"Resume"_s);
        QCOMPARE(accessible(u"text"_s)->text(QAccessible::Name), u"Start"_s);
        QCOMPARE(accessible(u"toggle"_s)->text(QAccessible::Name), u"Download"_s);
        // The bar is named by its rounded percentage: 42.4 gives "42%".
        QCOMPARE(accessible(u"bar"_s)->text(QAccessible::Name), u"42%"_s);
        QCOMPARE(accessible(u"icon"_s)->role(), QAccessible::Button);
        QCOMPARE(accessible(u"toggle"_s)->role(), QAccessible::Button);
        QCOMPARE(accessible(u"bar"_s)->role(), QAccessible::ProgressBar);
        // The buttons sit in the window's accessible tree.
        QCOMPARE(accessible(u"icon"_s)->parent()->object(), m_window.get());
        QVERIFY(accessible(u"icon"_s)->parent()->indexOfChild(accessible(u"icon"_s)) >= 0);
        QCOMPARE(accessible(u"icon"_s)->rect().size(), Find(u"icon"_s)->size().toSize());

        auto *button = Find(u"icon"_s);
        QAccessibleInterface *buttonAccessible = accessible(u"icon"_s);
        // A string-based spy, since clicked() is declared in QML and has no C++ member to point
        // to.
        QSignalSpy clicked(button, SIGNAL(clicked()));
        QAccessibleActionInterface *actions = buttonAccessible->actionInterface();
        QVERIFY(actions);
        QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        QVERIFY(!buttonAccessible->state().disabled);
        QVERIFY(buttonAccessible->state().focusable);
        // The accessible press action emits clicked once, like a real press.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);

        // Disabled: reported as such, and "Press" does nothing.
        button->setEnabled(false);
        QVERIFY(buttonAccessible->state().disabled);
        QVERIFY(!buttonAccessible->state().focusable);
        actions->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(clicked.size(), 1);

        auto *toggle = Find(u"toggle"_s);
        QSignalSpy toggleClicked(toggle, SIGNAL(clicked()));
        QVERIFY(accessible(u"toggle"_s)->state().checkable);
        QVERIFY(!accessible(u"toggle"_s)->state().checked);
        // Pressing the toggle through accessibility checks it; the name follows the QML binding to
        // "Pause".
        accessible(u"toggle"_s)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(toggleClicked.size(), 1);
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(accessible(u"toggle"_s)->state().checked);
        QCOMPARE(accessible(u"toggle"_s)->text(QAccessible::Name), u"Pause"_s);
    }

    void toggleButtonShowsTheContentOfItsState()
    {
        QQuickWindow *window = Show(R"(
            KitToggleButton {
                id: toggle
                objectName: "toggle"
                x: 20; y: 20
                property bool running: false
                checked: running
                onContent: Rectangle { objectName: "on"; width: 24; height: 24 }
                offContent: Rectangle { objectName: "off"; width: 24; height: 24 }
            }
        )");
        auto *toggle = Find(u"toggle"_s);
        auto *on = Find(u"on"_s);
        auto *off = Find(u"off"_s);
        QSignalSpy clicked(toggle, SIGNAL(clicked()));

        // Both contents are reparented into the toggle's contentItem, and only the one for the
        // current state is shown, centred.
        QCOMPARE(on->parentItem(), toggle->property("contentItem").value<QQuickItem *>());
        QCOMPARE(off->parentItem(), on->parentItem());
        QVERIFY(!on->isVisible());
        QVERIFY(off->isVisible());
        // 40 is the 24-pixel content plus the toggle's padding on both sides.
        QCOMPARE(toggle->width(), 40.0); // 24 + padding
        QCOMPARE(Centre(off), Centre(toggle));

        toggle->setProperty("running", true);
        QVERIFY(on->isVisible());
        QVERIFY(!off->isVisible());
        QCOMPARE(Centre(on), Centre(toggle));

        // A click flips the state and reports it; the binding still decides afterwards.
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(toggle));
        QCOMPARE(clicked.size(), 1);
        QVERIFY(!toggle->property("checked").toBool());
        QVERIFY(off->isVisible());
        // `running` goes false then true so its value really changes: this shows the checked
        // binding still holds after the click.
        toggle->setProperty("running", false);
        toggle->setProperty("running", true);
        QVERIFY(toggle->property("checked").toBool());
        QVERIFY(on->isVisible());

        // Disabled, a click neither flips the state nor emits clicked.
        toggle->setEnabled(false);
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(toggle));
        QCOMPARE(clicked.size(), 1);
    }

    void progressText_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("text");
        // Half rounds up, values are clamped to the range, and the percentage is taken over
        // from..to: (12.5 - 10) / (20 - 10) = 25%.
        QTest::newRow("zero") << QByteArray("value: 0") << u"0%"_s;
        QTest::newRow("rounds down") << QByteArray("value: 32.4") << u"32%"_s;
        QTest::newRow("half rounds up") << QByteArray("value: 32.5") << u"33%"_s;
        QTest::newRow("almost done") << QByteArray("value: 99.6") << u"100%"_s;
        QTest::newRow("done") << QByteArray("value: 100") << u"100%"_s;
        QTest::newRow("past the end") << QByteArray("value: 150") << u"100%"_s;
        QTest::newRow("below the start") << QByteArray("value: -5") << u"0%"_s;
        QTest::newRow("other range") << QByteArray("from: 10; to: 20; value: 12.5") << u"25%"_s;
    }

    void progressText()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, text);
        // The row's settings are spliced into the KitProgressBar's QML properties.
        Show("KitProgressBar { objectName: \"bar\"; width: 300; showProgressText: true; " + settings + " }");
        auto *bar = Find(u"bar"_s);
        // The label inside the bar is found by its object name, "progressText".
        auto *label = Find(u"progressText"_s);
        QCOMPARE(bar->property("progressText").toString(), text);
        QCOMPARE(label->property("text").toString(), text);
        QVERIFY(label->isVisible());
    }

    void progressBarMovesSmoothlyToANewValue()
    {
        Show(R"(KitProgressBar { objectName: "bar"; width: 300; showProgressText: true })");
        auto *bar = Find(u"bar"_s);
        auto *track = Find(u"track"_s);
        auto *fill = Find(u"fill"_s);
        QCOMPARE(bar->property("to").toReal(), 100.0);
        QCOMPARE(fill->width(), 0.0);

        // value changes at once, while displayedValue moves towards it; it must still be below 80
        // just after the change and reach 80 later.
        bar->setProperty("value", 80);
        QCOMPARE(bar->property("value").toReal(), 80.0);
        QVERIFY(bar->property("displayedValue").toReal() < 80);
        QTRY_COMPARE(bar->property("displayedValue").toReal(), 80.0);
        QCOMPARE(bar->property("progressText").toString(), u"80%"_s);
        // The fill covers the same share of the track as the value, 80%.
        QCOMPARE(fill->width(), track->width() * 0.8);
        QCOMPARE(Colour(fill, "color"), m_theme->Accent());

        // Without the text the track takes the whole width.
        const qreal withText = track->width();
        // Hiding the text must hide its label and give the track the bar's whole width.
        bar->setProperty("showProgressText", false);
        QVERIFY(!Find(u"progressText"_s)->isVisible());
        QVERIFY(track->width() > withText);
        QCOMPARE(track->width(), bar->width());
    }

    void successClassTurnsTheFillToTheSuccessColour()
    {
        Show(R"(KitProgressBar { objectName: "bar"; width: 300; value: 100 })");
        auto *bar = Find(u"bar"_s);
        auto *fill = Find(u"fill"_s);
        QCOMPARE(Colour(fill, "color"), m_theme->Accent());

        bar->setProperty("classes", QStringList { u"success"_s });
        // The fill fades to the new colour rather than switching at once.
        QVERIFY(Colour(fill, "color") != m_theme->Success()); // it fades over
        QTRY_COMPARE(Colour(fill, "color"), m_theme->Success());

        // The fill follows the variant, too.
        m_application->SetRequestedThemeVariant(Variant::Dark);
        QTRY_COMPARE(Colour(fill, "color"), m_theme->Success());
        bar->setProperty("classes", QStringList());
        QTRY_COMPARE(Colour(fill, "color"), m_theme->Accent());
    }

    void dynamicImageAsksTheAdaptiveProvider()
    {
        Show(R"(
            Column {
                DynamicImage { objectName: "stop"; width: 24; height: 24; source: "/Assets/Images/stop.png" }
                DynamicImage { objectName: "relative"; width: 32; height: 16; source: "Assets/Images/start.png" }
                DynamicImage { objectName: "none" }
            }
        )");
        // Requests are made in device pixels; when QT_SCALE_FACTOR is set, the window's ratio must
        // match it.
        const qreal dpr = m_window->effectiveDevicePixelRatio();
        if (const QByteArray scale = qgetenv("QT_SCALE_FACTOR"); !scale.isEmpty()) {
            QCOMPARE(dpr, scale.toDouble());
        }
        // The requested size is the logical size times the ratio, rounded up: 24 at a ratio of
        // 1.25 becomes 30.
        auto size = [dpr](int w, int h) { return QSize(int(std::ceil(w * dpr)), int(std::ceil(h * dpr))); };
        // Searches from the end, so the newest request for an id counts after the image has been
        // asked for again.
        auto requested = [this](const QString &id) -> std::optional<QSize> {
            for (auto it = m_requests.rbegin(); it != m_requests.rend(); ++it) {
                if (it->id == id) {
                    return it->requestedSize;
                }
            }
            return std::nullopt;
        };

        auto *stop = Find(u"stop"_s);
        // An absolute asset path turns into an adaptive URL of the form variant/background/path.
        QCOMPARE(stop->property("imageUrl").toUrl(), QUrl(u"image://adaptive/light/f7f8fa/Assets/Images/stop.png"_s));
        QCOMPARE(stop->property("status").toInt(), 1); // Image.Ready
        QCOMPARE(requested(u"light/f7f8fa/Assets/Images/stop.png"_s), size(24, 24));
        // The relative source is requested under the same /Assets/Images path.
        QCOMPARE(requested(u"light/f7f8fa/Assets/Images/start.png"_s), size(32, 16));
        // No source gives an empty URL, so no request is made.
        QCOMPARE(Find(u"none"_s)->property("imageUrl").toUrl(), QUrl());

        // A change of variant asks again, for the dark form on the dark background.
        m_application->SetRequestedThemeVariant(Variant::Dark);
        // The dark key uses the theme's own BackgroundKey, as read after the switch.
        const QString darkId = u"dark/%1/Assets/Images/stop.png"_s.arg(m_theme->BackgroundKey());
        QCOMPARE(stop->property("imageUrl").toUrl(), QUrl(u"image://adaptive/"_s + darkId));
        QCOMPARE(requested(darkId), size(24, 24));
        QCOMPARE(stop->property("status").toInt(), 1);

        // And for a new size.
        stop->setSize(QSizeF(48, 48));
        QTRY_COMPARE(requested(darkId), size(48, 48));
    }

    void themeChangeRepaintsAtOnce()
    {
        QQuickWindow *window = Show(R"(
            Rectangle {
                y: 100; width: 320; height: 20
                color: Theme.StatusBarBackgroundBrush
                Rectangle {
                    width: parent.width
                    height: Theme.StatusBarBorderThickness.top
                    color: Theme.StatusBarBorderBrush
                }
            }
        )");
        // The grab may be in device pixels, so logical coordinates are scaled by the ratio of the
        // grab's width to the window's.
        const auto check = [&] {
            const QImage image = window->grabWindow();
            const qreal dpr = qreal(image.width()) / window->width();
            auto pixel = [&](int x, int y) { return image.pixelColor(int(x * dpr), int(y * dpr)).rgb(); };
            QCOMPARE(pixel(10, 50), m_theme->WindowBackground().rgb());
            // Row 100 is the border's top row and row 102 the status bar's fill, which lies below
            // the border while its top thickness is at most 2.
            QCOMPARE(pixel(10, 100), m_theme->StatusBarBorderBrush().rgb());
            QCOMPARE(pixel(10, 102), m_theme->StatusBarBackgroundBrush().rgb());
        };
        // Each check comes straight after the variant switch, with no wait, so the grab must
        // already show the new colours.
        check();
        m_application->SetRequestedThemeVariant(Variant::Dark);
        check();
        m_application->SetRequestedThemeVariant(Variant::Light);
        check();
    }
};

KORVANE_TEST_MAIN(TestKitControls)
#include "tst_kitcontrols.moc"
