/*
 * Tests the kit's window frame controls on the offscreen platform. Covered are the title bar and
 * its caption buttons, the theme toggle, the resize grip, fixed-size window placement, the overlay
 * input filter and the notification host. Each test builds a window from an inline QML document on
 * the engine made in init, next to an Application that requests the light theme. cleanup destroys
 * the manager, window, engine, clock and application in that order. Items are found by objectName,
 * falling back to a walk of the visual tree. Toast lifetimes run on a ManualClock and move only
 * when the test calls Advance.
 */
#include <Kit/App/Application.h>
#include <Kit/App/FontManager.h>
#include <ManualTimer.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Theme/Theme.h>
#include <Kit/TopLevel/Window.h>
#include <Kit/TopLevel/WindowNotificationManager.h>

#include <ProgramFonts.h>
#include <TestMain.h>

#include <QAccessible>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTextLayout>

using namespace Qt::StringLiterals;
using Korvane::Kit::Notification;
using Korvane::Kit::NotificationType;
using Korvane::Kit::TimeSpan;
using Variant = Korvane::Kit::Application::ThemeVariant;

namespace {

// The item's centre in window coordinates, rounded to whole pixels for the QTest mouse calls.
QPoint Centre(const QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// Maps only the top-left corner and adds the item's own size, so any scaling between the item and
// the scene is not reflected.
QRectF SceneRect(const QQuickItem *item)
{
    return QRectF(item->mapToScene(QPointF(0, 0)), item->size());
}

// Items of the visual tree below `root` named `name` (delegates have no QObject parent).
QList<QQuickItem *> FindItems(QQuickItem *root, const QString &name)
{
    // Depth-first, each item before its descendants, so the first match is the first one in tree
    // order.
    QList<QQuickItem *> found;
    for (QQuickItem *child : root->childItems()) {
        if (child->objectName() == name) {
            found.append(child);
        }
        found.append(FindItems(child, name));
    }
    return found;
}

// Sets a light or dark system palette for one scope and restores the earlier palette when
// destroyed. m_saved is initialised before the constructor body runs, so it holds the palette from
// before the change.
class SystemPalette
{
public:
    explicit SystemPalette(bool dark)
    {
        QPalette palette = m_saved;
        palette.setColor(QPalette::Window, dark ? QColor(0x20, 0x20, 0x20) : QColor(0xf0, 0xf0, 0xf0));
        palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
        QGuiApplication::setPalette(palette);
    }
    ~SystemPalette() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved = QGuiApplication::palette();
};

// The right slot's row has a 20 px right margin that the bar must respect. The left slot is a
// transparent 16 px rectangle, so a drag can be tried through it.
constexpr auto TitleBarScene = R"(
import QtQuick
import Korvane.Kit

KitWindow {
    width: 480; height: 300
    title: "Frame"
    property alias titleBar: bar

    Item {
        anchors.fill: parent
        WindowTitleBar {
            id: bar
            objectName: "titleBar"
            anchors.left: parent.left; anchors.right: parent.right
            leftContent: OverlayInputFilter {
                objectName: "leftFilter"
                Rectangle { objectName: "leftContent"; implicitWidth: 16; color: "transparent" }
            }
            rightContent: OverlayInputFilter {
                objectName: "rightFilter"
                Row {
                    objectName: "rightRow"
                    anchors.rightMargin: 20
                    ThemeToggleButton { objectName: "toggle"; toolTipText: "Toggle Theme" }
                }
            }
        }
    }
}
)";

// The host fills the window and sits above its content at z 100, so the pointer test can check
// which clicks get through to the content.
constexpr auto HostScene = R"(
import QtQuick
import Korvane.Kit

KitWindow {
    width: 640; height: 480
    Item { anchors.fill: parent }
    NotificationHost { objectName: "host"; anchors.fill: parent; z: 100 }
}
)";

} // namespace

class TestFrameControls : public QObject
{
    Q_OBJECT

private:
    // The window is created but not shown, so geometry can be checked before a platform window
    // exists. A QML error ends the run with the component's message.
    QQuickWindow *Create(const char *document)
    {
        QQmlComponent component(m_engine.get());
        component.setData(document, QUrl(u"qrc:/tst_framecontrols/Scene.qml"_s));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        return m_window.get();
    }

    // Stops the run if the window is never exposed, so tests that call this always get a window
    // they can click.
    QQuickWindow *Show(const char *document, QPoint position = QPoint(100, 100))
    {
        Create(document);
        m_window->setPosition(position);
        m_window->show();
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qFatal("the window was not exposed");
        }
        return m_window.get();
    }

    // findChild searches QObject children, but delegates have no QObject parent, which is why the
    // visual tree is walked as well. A missing item ends the run, so callers never get null.
    QQuickItem *Find(const QString &name) const
    {
        auto *item = m_window->findChild<QQuickItem *>(name);
        if (!item) {
            const QList<QQuickItem *> delegates = FindItems(m_window->contentItem(), name);
            if (delegates.isEmpty()) {
                qFatal("no %ls in the scene", qUtf16Printable(name));
            }
            item = delegates.first();
        }
        return item;
    }

    QList<QQuickItem *> Cards() const { return FindItems(m_window->contentItem(), u"notification"_s); }

    // Cards with leaving set are still in the tree while they animate out, but are not counted
    // here.
    QList<QQuickItem *> LiveCards() const
    {
        QList<QQuickItem *> live;
        for (QQuickItem *card : Cards()) {
            if (!card->property("leaving").toBool()) {
                live.append(card);
            }
        }
        return live;
    }

    // Unlike Find, returns null when nothing matches.
    static QQuickItem *Child(QQuickItem *card, const QString &name)
    {
        const QList<QQuickItem *> found = FindItems(card, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Shows the host scene with a manager on its window, on hand-driven time.
    Korvane::Kit::WindowNotificationManager &ShowHost()
    {
        // The manual clock is made before the window and manager, so a toast's five seconds pass
        // only when the test calls Advance.
        m_clock = std::make_unique<Korvane::Kit::ManualClock>();
        QQuickWindow *window = Show(HostScene);
        m_manager = std::make_unique<Korvane::Kit::WindowNotificationManager>();
        m_manager->Install(window);
        return *m_manager;
    }

    static Notification Toast(const QString &title, NotificationType type = NotificationType::Information)
    {
        // Five seconds is the lifetime that anExpiredToastGoesAfterItsExitAnimation counts down
        // with Advance.
        return {title, title + u" message"_s, type, TimeSpan::FromSeconds(5)};
    }

    std::unique_ptr<Korvane::Kit::Application> m_application;
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<Korvane::Kit::ManualClock> m_clock;
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<Korvane::Kit::WindowNotificationManager> m_manager;

private Q_SLOTS:
    void initTestCase()
    {
        // The toasts draw Chinese text with the fonts the program carries.
        QVERIFY(Korvane::Testing::RegisterProgramFonts());
    }

    void init()
    {
        m_application = std::make_unique<Korvane::Kit::Application>();
        // Light unless a test asks for another variant, so the expected colours and glyphs start
        // from a known theme.
        m_application->SetRequestedThemeVariant(Variant::Light);
        m_engine = std::make_unique<QQmlEngine>();
        Korvane::Kit::ConfigureQmlEngine(*m_engine);
    }

    void cleanup()
    {
        // The manager goes first because it is installed on the window; the application goes last.
        m_manager.reset();
        m_window.reset();
        m_engine.reset();
        m_clock.reset();
        m_application.reset();
    }

    // Title bar

    void titleBarShowsMinimizeAndCloseAtItsRightEnd()
    {
        QQuickWindow *window = Show(TitleBarScene);
        auto *bar = Find(u"titleBar"_s);
        auto *minimize = Find(u"minimizeButton"_s);
        auto *close = Find(u"closeButton"_s);

        // Minimize and close are the only caption buttons here, and their presence is what sets
        // hasCaptionButtons.
        QVERIFY(bar->property("hasCaptionButtons").toBool());
        QCOMPARE(bar->height(), 40.0);
        QVERIFY(minimize->isVisible());
        QVERIFY(close->isVisible());
        QVERIFY(FindItems(window->contentItem(), u"maximizeButton"_s).isEmpty()); // made only once allowed
        // The close button ends at the window's right edge, and minimize sits flush to its left.
        QCOMPARE(SceneRect(close).right(), qreal(window->width()));
        QCOMPARE(SceneRect(minimize).right(), SceneRect(close).left());
        QVERIFY(SceneRect(minimize).height() >= 38);

        auto name = [](QQuickItem *item) { return QAccessible::queryAccessibleInterface(item)->text(QAccessible::Name); };
        QCOMPARE(name(minimize), u"Minimize"_s);
        QCOMPARE(name(close), u"Close"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(close)->role(), QAccessible::Button);

        // The slots: 16 px at the left; the right content ends 20 px (its margin) before the
        // caption buttons and is centred on the bar.
        QCOMPARE(SceneRect(Find(u"leftContent"_s)), QRectF(0, 0, 16, 39));
        auto *toggle = Find(u"toggle"_s);
        QCOMPARE(SceneRect(toggle).right() + 20, SceneRect(minimize).left());
        // Centred on the 40 px bar: half of 40.
        QCOMPARE(SceneRect(toggle).center().y(), 20.0);

        // Caption buttons stay out of the Tab chain: Tab only ever reaches the toggle.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(toggle->hasActiveFocus());
        // A second Tab wraps back to the toggle, showing that no caption button ever takes focus.
        QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(toggle->hasActiveFocus());

        // Allowed, the maximize button takes its place between the two.
        bar->setProperty("isMaximizeAllowed", true);
        // Find would stop the run if the button had not been made once maximizing became allowed.
        auto *maximize = Find(u"maximizeButton"_s);
        QVERIFY(maximize->isVisible());
        QCOMPARE(SceneRect(maximize).right(), SceneRect(close).left());
        QCOMPARE(name(maximize), u"Maximize"_s);
    }

    void minimizeButtonMinimizes()
    {
        QQuickWindow *window = Show(TitleBarScene);
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(Find(u"minimizeButton"_s)));
        QVERIFY(window->windowStates().testFlag(Qt::WindowMinimized));
    }

    void closeButtonClosesTheWindow()
    {
        QQuickWindow *window = Show(TitleBarScene);
        QVERIFY(window->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(Find(u"closeButton"_s)));
        QVERIFY(!window->isVisible());
    }

    void closeButtonTurnsRedUnderThePointer()
    {
        QQuickWindow *window = Show(TitleBarScene);
        auto *close = Find(u"closeButton"_s);
        auto *background = close->property("background").value<QQuickItem *>();
        QCOMPARE(background->property("color").value<QColor>().alpha(), 0);
        // Moving first to an unrelated point makes the next move a real entry onto the button.
        QTest::mouseMove(window, QPoint(200, 150));
        QTest::mouseMove(window, Centre(close));
        QTRY_VERIFY(close->property("hovered").toBool());
        // On hover the background takes this fixed colour and the glyph turns white. Before that
        // the background is fully transparent.
        QCOMPARE(background->property("color").value<QColor>(), QColor(0xc4, 0x2b, 0x1c));
        QCOMPARE(close->property("foregroundColor").value<QColor>(), QColor(Qt::white));
    }

    void draggingTheBarMovesTheWindow()
    {
        QQuickWindow *window = Show(TitleBarScene, QPoint(100, 100));
        QCOMPARE(window->position(), QPoint(100, 100));

        // Offscreen there is no system move, so the bar moves the window itself. The window
        // follows the pointer, which therefore stays where it was pressed within the window.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 20));
        QTest::mouseMove(window, QPoint(260, 45));
        // Moves are measured from the press point in window coordinates. (260, 45) is 60 right of
        // and 25 below (200, 20), so the window goes from (100, 100) to (160, 125).
        QCOMPARE(window->position(), QPoint(160, 125));
        QTest::mouseMove(window, QPoint(190, 20));
        // The pointer is back at (200, 20) within the window, so (190, 20) is 10 to the left: the
        // window moves to (150, 125).
        QCOMPARE(window->position(), QPoint(150, 125));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200, 20));
        QCOMPARE(window->position(), QPoint(150, 125));

        // Through the transparent left content, too.
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(8, 20));
        QTest::mouseMove(window, QPoint(28, 20));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(8, 20));
        // (28, 20) is 20 right of the press at (8, 20), so x goes from 150 to 170.
        QCOMPARE(window->position(), QPoint(170, 125));

        // A click, or a press that moves no further than the drag threshold, moves nothing.
        const int threshold = QGuiApplication::styleHints()->startDragDistance();
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(200, 20));
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 20));
        // A move of exactly the threshold on each axis is still not a drag.
        QTest::mouseMove(window, QPoint(200 + threshold, 20 - threshold));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(200 + threshold, 20 - threshold));
        // A move after release must not carry the window along either.
        QTest::mouseMove(window, QPoint(300, 30));
        QCOMPARE(window->position(), QPoint(170, 125));

        // Not from a button, and not below the bar.
        const QPoint onToggle = Centre(Find(u"toggle"_s));
        QTest::mousePress(window, Qt::LeftButton, {}, onToggle);
        QTest::mouseMove(window, onToggle + QPoint(0, 30));
        QTest::mouseRelease(window, Qt::LeftButton, {}, onToggle + QPoint(0, 30));
        QTest::mousePress(window, Qt::LeftButton, {}, QPoint(200, 100));
        QTest::mouseMove(window, QPoint(250, 150));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(250, 150));
        QCOMPARE(window->position(), QPoint(170, 125));
    }

    void doubleClickMaximizesOnlyWhenAllowed()
    {
        QQuickWindow *window = Show(TitleBarScene);
        // Without isMaximizeAllowed the bar ignores a double click.
        QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(200, 20));
        QVERIFY(!window->windowStates().testFlag(Qt::WindowMaximized));

        Find(u"titleBar"_s)->setProperty("isMaximizeAllowed", true);
        QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(200, 20));
        QVERIFY(window->windowStates().testFlag(Qt::WindowMaximized));
        // Once maximized, the button's accessible name changes from Maximize.
        QCOMPARE(QAccessible::queryAccessibleInterface(Find(u"maximizeButton"_s))->text(QAccessible::Name),
            u"Restore Down"_s);
    }

    // Theme toggle

    void themeToggleSwitchesFromTheVariantInEffect_data()
    {
        QTest::addColumn<Variant>("requested");
        QTest::addColumn<bool>("darkSystem");
        QTest::addColumn<Variant>("afterClick");
        QTest::newRow("light") << Variant::Light << false << Variant::Dark;
        QTest::newRow("dark") << Variant::Dark << false << Variant::Light;
        QTest::newRow("light on a dark system") << Variant::Light << true << Variant::Dark;
        // Default follows the system palette. A click picks the opposite of the variant in effect,
        // not of the one requested.
        QTest::newRow("default on a light system") << Variant::Default << false << Variant::Dark;
        QTest::newRow("default on a dark system") << Variant::Default << true << Variant::Light;
    }

    void themeToggleSwitchesFromTheVariantInEffect()
    {
        QFETCH(Variant, requested);
        QFETCH(bool, darkSystem);
        QFETCH(Variant, afterClick);

        // Set before the window is shown, and restored when system goes out of scope at the end of
        // the function.
        const SystemPalette system(darkSystem);
        m_application->SetRequestedThemeVariant(requested);
        QQuickWindow *window = Show(TitleBarScene);
        auto *toggle = Find(u"toggle"_s);
        auto *sun = Find(u"sunGlyph"_s);
        auto *moon = Find(u"moonGlyph"_s);
        const bool darkBefore = m_application->ActualThemeVariant() == Variant::Dark;
        QCOMPARE(toggle->property("isDark").toBool(), darkBefore);
        QCOMPARE(sun->opacity(), darkBefore ? 0.0 : 1.0);
        QCOMPARE(moon->opacity(), darkBefore ? 1.0 : 0.0);

        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(toggle));
        QCOMPARE(m_application->RequestedThemeVariant(), afterClick);
        QCOMPARE(m_application->ActualThemeVariant(), afterClick);
        // The glyph turns into the other one.
        QTRY_COMPARE(sun->opacity(), darkBefore ? 1.0 : 0.0);
        QTRY_COMPARE(moon->opacity(), darkBefore ? 0.0 : 1.0);

        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(toggle));
        // A second click flips back from an explicit variant, whatever the system palette.
        QCOMPARE(m_application->RequestedThemeVariant(), afterClick == Variant::Dark ? Variant::Light : Variant::Dark);
    }

    void themeToggleWithoutAnApplicationObject()
    {
        // A window built on its own, with no application object: the toggle shows the system's
        // variant and a click does nothing.
        m_application.reset();
        QQuickWindow *window = Show(TitleBarScene);
        auto *toggle = Find(u"toggle"_s);
        QCOMPARE(toggle->property("isDark").toBool(), Korvane::Kit::Application::SystemThemeVariant() == Variant::Dark);
        QTest::mouseClick(window, Qt::LeftButton, {}, Centre(toggle));
        // The click did not create an application object.
        QCOMPARE(Korvane::Kit::Application::Current(), nullptr);
    }

    void qmlApplicationIsTheApplicationObject()
    {
        // QML must not make an application object of its own: the theme and every window
        // follow the one of the process.
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQml
            import Korvane.Kit as Kit
            QtObject { property QtObject application: Kit.Application }
        )",
            QUrl(u"qrc:/tst_framecontrols/Application.qml"_s));
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        QCOMPARE(root->property("application").value<QObject *>(), m_application.get());
        QCOMPARE(Korvane::Kit::Application::Current(), m_application.get());
    }

    // Resize grip

    void resizeGripShowsWhileTheWindowMayBeResized()
    {
        // The window's size limits are set before it is shown: the offscreen platform has no
        // size hints to pass them to.
        QQuickWindow *window = Create(R"(
            import QtQuick
            import Korvane.Kit
            KitWindow {
                width: 300; height: 200
                Item {
                    anchors.fill: parent
                    ResizeGrip { objectName: "grip"; anchors.right: parent.right; anchors.bottom: parent.bottom }
                }
            }
        )");
        auto *kitWindow = qobject_cast<Korvane::Kit::Window *>(window);
        auto *grip = Find(u"grip"_s);
        QVERIFY(kitWindow->CanResize());
        QVERIFY(grip->isVisible());
        // The grip is 16 by 16. When hidden it keeps that as its implicit size.
        QCOMPARE(grip->size(), QSizeF(16, 16));
        kitWindow->SetCanResize(false);
        QVERIFY(!grip->isVisible());
        QCOMPARE(QSizeF(grip->implicitWidth(), grip->implicitHeight()), QSizeF(16, 16));
        kitWindow->SetCanResize(true);
        QVERIFY(grip->isVisible());

        // Offscreen there is no system resize, so the grip resizes the window itself.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QPoint at = Centre(grip);
        QTest::mousePress(window, Qt::LeftButton, {}, at);
        QTest::mouseMove(window, at - QPoint(40, 30));
        QTest::mouseRelease(window, Qt::LeftButton, {}, at - QPoint(40, 30));
        // Dragging the grip 40 left and 30 up shrinks the 300 by 200 window to 260 by 170.
        QCOMPARE(window->size(), QSize(260, 170));
    }

    void resizeGripInAPlainWindowFollowsItsSizeLimits()
    {
        QQuickWindow *window = Create(R"(
            import QtQuick
            import Korvane.Kit
            Window {
                width: 300; height: 200
                ResizeGrip { objectName: "grip" }
            }
        )");
        auto *grip = Find(u"grip"_s);
        QVERIFY(grip->isVisible());
        // Equal minimum and maximum sizes make a plain window unresizable, and the grip hides.
        window->setMinimumSize(window->size());
        window->setMaximumSize(window->size());
        QVERIFY(!grip->isVisible());
    }

    // A window of fixed size takes its content's size and is centred on the screen's available
    // area before its platform window is made; it never goes past that area.
    void fixedWindowIsPlacedBeforeItIsMade_data()
    {
        QTest::addColumn<QSize>("content");
        QTest::addColumn<QSize>("fitting"); // how much of the area the window takes, per side
        QTest::newRow("fits") << QSize(300, 200) << QSize(300, 200);
        // -1 means the whole available width or height: content larger than the area is capped to
        // it.
        QTest::newRow("wider than the screen") << QSize(5000, 200) << QSize(-1, 200);
        QTest::newRow("larger than the screen") << QSize(5000, 4000) << QSize(-1, -1);
    }

    void fixedWindowIsPlacedBeforeItIsMade()
    {
        QFETCH(QSize, content);
        QFETCH(QSize, fitting);
        // %1 and %2 are replaced with the row's content size. replace works on the temporary made
        // from the literal.
        const QByteArray document = QByteArrayLiteral(R"(
            import QtQuick
            import Korvane.Kit
            KitWindow {
                flags: Qt.Window | Qt.FramelessWindowHint
                startupLocation: KitWindow.CenterScreen
                canResize: false
                Item { objectName: "content"; implicitWidth: %1; implicitHeight: %2 }
            }
        )")
                                        .replace("%1", QByteArray::number(content.width()))
                                        .replace("%2", QByteArray::number(content.height()));
        QQuickWindow *window = Create(document.constData());
        // No handle yet: the geometry below was settled before the platform window was made.
        QVERIFY(!window->handle());
        const QRect area = window->screen()->availableGeometry();
        // A negative entry is replaced by the area's side. On an area 1280 wide, the wider row
        // expects 1280 by 200.
        const QSize size(fitting.width() < 0 ? area.width() : fitting.width(),
            fitting.height() < 0 ? area.height() : fitting.height());
        QRect expected(QPoint(), size);
        expected.moveCenter(area.center());
        QCOMPARE(window->geometry(), expected);
        // Both limits are pinned to the size, so the window cannot be resized by the user.
        QCOMPARE(window->minimumSize(), size);
        QCOMPARE(window->maximumSize(), size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Showing it must neither move it nor resize it.
        QCOMPARE(window->geometry(), expected);
    }

    // It grows with its content about its centre (a larger font, a longer text), never shrinks,
    // and never grows past the available area. (That its size limits follow, under a window
    // manager, atspi_check.py --window shows.)
    void fixedWindowGrowsWithItsContent()
    {
        QQuickWindow *window = Create(R"(
            import QtQuick
            import Korvane.Kit
            KitWindow {
                flags: Qt.Window | Qt.FramelessWindowHint
                startupLocation: KitWindow.CenterScreen
                canResize: false
                Item { objectName: "content"; implicitWidth: 300; implicitHeight: 200 }
            }
        )");
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQuickItem *content = Find(u"content"_s);
        const QPoint centre = window->geometry().center();
        const QRect area = window->screen()->availableGeometry();

        content->setImplicitWidth(400);
        content->setImplicitHeight(240);
        QCOMPARE(window->size(), QSize(400, 240));
        // It grows about its centre, allowing one pixel for rounding.
        QVERIFY((window->geometry().center() - centre).manhattanLength() <= 1);

        content->setImplicitWidth(320);
        // Narrower content leaves the width at 400: the window never shrinks.
        QCOMPARE(window->size(), QSize(400, 240));

        content->setImplicitWidth(area.width() + 100);
        // Content wider than the area stops the window at the area's width, and the window stays
        // inside the area.
        QCOMPARE(window->size(), QSize(area.width(), 240));
        QVERIFY(area.contains(window->geometry()));
    }

    // Overlay input filter

    void overlayInputFilterLaysOutAsIfItWereNotThere()
    {
        Show(R"(
            import QtQuick
            import Korvane.Kit
            Window {
                width: 300; height: 200
                Row {
                    objectName: "bare"
                    Rectangle { implicitWidth: 40; implicitHeight: 20 }
                    Rectangle { objectName: "bareNext"; implicitWidth: 10; implicitHeight: 10 }
                }
                Row {
                    y: 50
                    OverlayInputFilter {
                        objectName: "filter"
                        Rectangle { objectName: "wrapped"; implicitWidth: 40; implicitHeight: 20 }
                    }
                    Rectangle { objectName: "wrappedNext"; implicitWidth: 10; implicitHeight: 10 }
                }
                Row {
                    y: 100
                    OverlayInputFilter {
                        objectName: "marginFilter"
                        Rectangle { objectName: "withMargin"; implicitWidth: 40; implicitHeight: 20; anchors.rightMargin: 20 }
                    }
                }
            }
        )");
        auto *filter = Find(u"filter"_s);
        auto *wrapped = Find(u"wrapped"_s);
        // The wrapper reparents its child, takes the child's implicit size, and places the child
        // at its origin filling it.
        QCOMPARE(wrapped->parentItem(), filter);
        QCOMPARE(QSizeF(filter->implicitWidth(), filter->implicitHeight()), QSizeF(40, 20));
        QCOMPARE(wrapped->position(), QPointF(0, 0));
        QCOMPARE(wrapped->size(), filter->size());
        // wrappedNext lands where bareNext does, so the Row lays out as if the wrapper were not
        // there.
        QCOMPARE(Find(u"wrappedNext"_s)->x(), Find(u"bareNext"_s)->x());

        // It follows the child's implicit size.
        wrapped->setProperty("implicitWidth", 60);
        wrapped->setProperty("implicitHeight", 24);
        QCOMPARE(filter->size(), QSizeF(60, 24));
        QCOMPARE(wrapped->size(), QSizeF(60, 24));
        // QTRY because the Row repositions its children on a later polish.
        QTRY_COMPARE(Find(u"wrappedNext"_s)->x(), 60.0);

        // A margin on the child is part of the space it takes, as it would be without the wrapper.
        auto *marginFilter = Find(u"marginFilter"_s);
        // The child is 40 wide plus its 20 px right margin, which makes 60, while the child itself
        // stays 40.
        QCOMPARE(marginFilter->implicitWidth(), 60.0);
        QCOMPARE(Find(u"withMargin"_s)->width(), 40.0);
    }

    // Notification host

    void aShownNotificationAppearsAtTheTopRight()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        auto *host = Find(u"host"_s);
        // The host picks up the manager installed on its window without being told.
        QCOMPARE(host->property("manager").value<QObject *>(), &manager);
        QVERIFY(Cards().isEmpty());

        manager.Show({u"更新完成"_s, u"已更新到最新版本，版本号：11.2.6"_s, NotificationType::Success, TimeSpan::FromSeconds(5)});
        QTRY_COMPARE(Cards().size(), 1);
        QQuickItem *card = Cards().first();
        auto *title = Child(card, u"notificationTitle"_s);
        auto *message = Child(card, u"notificationMessage"_s);
        QVERIFY(title && message);
        QCOMPARE(title->property("text").toString(), u"更新完成"_s);
        QCOMPARE(message->property("text").toString(), u"已更新到最新版本，版本号：11.2.6"_s);
        const Korvane::Kit::Theme theme;
        // A Success toast's icon takes the theme's Success colour.
        QCOMPARE(Child(card, u"notificationIcon"_s)->property("color").value<QColor>(), theme.Success());

        // It slides in, then rests at the top right.
        QTRY_COMPARE(card->x(), 0.0);
        QTRY_COMPARE(card->opacity(), 1.0);
        const QRectF rect = SceneRect(card);
        // 12 px in from the window's right edge and from its top.
        QCOMPARE(rect.right(), m_window->width() - 12.0);
        QCOMPARE(rect.top(), 12.0);
        QVERIFY(rect.width() >= 300);
        QVERIFY(SceneRect(message).bottom() <= rect.bottom());

        // Screen readers hear it.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(card);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::AlertMessage);
        QCOMPARE(accessible->text(QAccessible::Name), u"更新完成"_s);
        QCOMPARE(accessible->text(QAccessible::Description), u"已更新到最新版本，版本号：11.2.6"_s);
    }

    // A host handed a manager that already holds a toast shows it, in its place.
    void aToastHeldBeforeTheHostHasTheManagerAppears()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        auto *host = Find(u"host"_s);
        // Detached from its manager, the host shows nothing even though the manager now holds a
        // toast.
        host->setProperty("manager", QVariant::fromValue<Korvane::Kit::WindowNotificationManager *>(nullptr));
        manager.Show(Toast(u"Early"_s));
        QVERIFY(Cards().isEmpty());

        host->setProperty("manager", QVariant::fromValue(&manager));
        QTRY_COMPARE(Cards().size(), 1);
        QQuickItem *card = Cards().first();
        QCOMPARE(card->property("title").toString(), u"Early"_s);
        QTRY_COMPARE(card->x(), 0.0);
        QTRY_COMPARE(card->opacity(), 1.0);
        QCOMPARE(SceneRect(card).right(), m_window->width() - 12.0);
        QCOMPARE(SceneRect(card).top(), 12.0);
    }

    // A notification's words may come from outside: markup in them is drawn as the characters it
    // is made of (as markup, the title below would show a single "x"), and a text without end
    // takes a few lines.
    void theToastDrawsMarkupAsText()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        // Ten empty bold pairs and an x make 71 characters. An implicit width over 200 shows the
        // tags were laid out as characters.
        const QString markup = u"<b></b>"_s.repeated(10) + u"x"_s;
        // The message repeats " x" 2000 times. It must stop at four lines, report that it is
        // truncated, and stay inside the card.
        manager.Show({markup, markup + u" x"_s.repeated(2000), NotificationType::Success, TimeSpan::FromSeconds(5)});
        QTRY_COMPARE(Cards().size(), 1);
        QQuickItem *title = Child(Cards()[0], u"notificationTitle"_s);
        QQuickItem *message = Child(Cards()[0], u"notificationMessage"_s);
        QCOMPARE(title->property("text").toString(), markup);
        QVERIFY2(title->implicitWidth() > 200, qPrintable(QString::number(title->implicitWidth())));
        QVERIFY(message->property("lineCount").toInt() <= 4);
        QVERIFY(message->property("truncated").toBool());
        QVERIFY(SceneRect(message).bottom() <= SceneRect(Cards()[0]).bottom());
    }

    void theToastTextIsDrawnWithRealGlyphs()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        manager.Show({u"更新完成"_s, u"已更新到最新版本，版本号：11.2.6"_s, NotificationType::Success, TimeSpan::FromSeconds(5)});
        QTRY_COMPARE(Cards().size(), 1);
        // The first family under this font key is the one both toast texts must list.
        const QString cjk = Korvane::Kit::FontManager::Families(u"fonts:KorvaneCJK"_s).value(0);
        QVERIFY(!cjk.isEmpty());

        for (const QString &name : {u"notificationTitle"_s, u"notificationMessage"_s}) {
            auto *text = Child(Cards().first(), name);
            const QFont font = text->property("font").value<QFont>();
            QVERIFY2(font.families().contains(cjk), qPrintable(font.families().join(u", "_s)));

            // Shaping the text with the toast's own font shows which font each glyph comes from.
            // In a TrueType or OpenType font, glyph index 0 is the missing-glyph mark.
            QTextLayout layout(text->property("text").toString(), font);
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            const QList<QGlyphRun> runs = layout.glyphRuns();
            QVERIFY(!runs.isEmpty());
            for (const QGlyphRun &run : runs) {
                for (const quint32 glyph : run.glyphIndexes()) {
                    QVERIFY2(glyph != 0, qPrintable(u"a missing glyph in %1"_s.arg(run.rawFont().familyName())));
                }
            }
            // The Chinese characters come from the program's own CJK font.
            QVERIFY(std::any_of(runs.begin(), runs.end(), [&](const QGlyphRun &run) {
                return run.rawFont().familyName() == cjk;
            }));
        }
    }

    void atMostFiveToastsLive()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        // Seven toasts against a maximum of five, so the first two are pushed out.
        for (int i = 1; i <= 7; ++i) {
            manager.Show(Toast(u"Toast %1"_s.arg(i)));
        }
        QCOMPARE(manager.MaxItems(), 5);
        QTRY_COMPARE(LiveCards().size(), 5);
        // The two pushed out animate away, then only five are left, stacked in order.
        QTRY_COMPARE(Cards().size(), 5);
        const auto allInPlace = [this] {
            const QList<QQuickItem *> cards = Cards();
            return std::all_of(cards.begin(), cards.end(), [](QQuickItem *card) { return card->x() == 0; });
        };
        QTRY_VERIFY(allInPlace());
        QList<QQuickItem *> cards = Cards();
        // Sorted by y so the titles read top to bottom, with the newest, Toast 7, at the bottom.
        std::sort(cards.begin(), cards.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        QStringList titles;
        for (QQuickItem *card : cards) {
            titles << card->property("title").toString();
        }
        QCOMPARE(titles, QStringList({u"Toast 3"_s, u"Toast 4"_s, u"Toast 5"_s, u"Toast 6"_s, u"Toast 7"_s}));
        QTRY_COMPARE(SceneRect(cards.first()).top(), 12.0);
        for (qsizetype i = 1; i < cards.size(); ++i) {
            // Each card begins at or below where the previous one ends, so no two overlap.
            QVERIFY(SceneRect(cards[i]).top() >= SceneRect(cards[i - 1]).bottom());
        }
    }

    void closeButtonClosesItsToast()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        manager.Show(Toast(u"First"_s));
        manager.Show(Toast(u"Second"_s, NotificationType::Warning));
        QTRY_COMPARE(Cards().size(), 2);
        auto card = [this](const QString &title) -> QQuickItem * {
            for (QQuickItem *card : Cards()) {
                if (card->property("title").toString() == title) {
                    return card;
                }
            }
            return nullptr;
        };
        QPointer<QQuickItem> first = card(u"First"_s);
        QPointer<QQuickItem> second = card(u"Second"_s);
        QTRY_COMPARE(second->x(), 0.0);
        auto *close = Child(first, u"notificationCloseButton"_s);
        QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), u"Close"_s);

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, Centre(close));
        // The model drops the closed toast at once, before its card has animated away.
        QCOMPARE(manager.rowCount(), 1);
        QCOMPARE(manager.At(0).Title, u"Second"_s);
        // It animates out (also from the top of a stack), then the other one moves up.
        QTRY_VERIFY(!first || first->property("leaving").toBool());
        QVERIFY2(first, "the toast went without its exit animation");
        QTRY_VERIFY(!first);
        QCOMPARE(Cards(), QList<QQuickItem *>{second.data()});
        // The remaining card moves up to the 12 px top margin.
        QTRY_COMPARE(SceneRect(second).top(), 12.0);
    }

    void anExpiredToastGoesAfterItsExitAnimation()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        manager.Show(Toast(u"Brief"_s, NotificationType::Error));
        QTRY_COMPARE(Cards().size(), 1);
        QPointer<QQuickItem> card = Cards().first();
        QTRY_COMPARE(card->opacity(), 1.0);
        // Watched as it changes: a loaded machine may run the whole fade between two looks.
        double lowestOpacity = 1.0;
        // card is the context object, so the connection ends when the card is destroyed and the
        // lambda no longer runs.
        connect(card, &QQuickItem::opacityChanged, card,
            [&] { lowestOpacity = std::min(lowestOpacity, card->opacity()); });

        // Four of the five seconds leave the toast in the model; the fifth ends its lifetime and
        // removes it.
        m_clock->Advance(TimeSpan::FromSeconds(4));
        QCOMPARE(manager.rowCount(), 1);
        m_clock->Advance(TimeSpan::FromSeconds(1));
        QCOMPARE(manager.rowCount(), 0);

        // Still there while it slides out and fades...
        QTRY_VERIFY(!card || card->property("leaving").toBool());
        QVERIFY2(card, "the toast went without its exit animation");
        QCOMPARE(Cards().size(), 1);
        // While leaving, its close button is expected to be disabled.
        QVERIFY(!Child(card, u"notificationCloseButton"_s)->isEnabled());
        // ...then gone.
        QTRY_VERIFY(Cards().isEmpty());
        QTRY_VERIFY(!card);
        QVERIFY2(lowestOpacity < 1.0, "the toast went without fading");
    }

    void theHostLetsThePointerThroughBesideItsToasts()
    {
        Korvane::Kit::WindowNotificationManager &manager = ShowHost();
        QQmlComponent component(m_engine.get());
        component.setData(R"(
            import QtQuick
            import Korvane.Kit
            Item {
                KitButton { objectName: "beside"; x: 20; y: 20; text: "Beside" }
                KitButton { objectName: "beneath"; x: 400; y: 30; text: "Beneath" }
                KitButton { objectName: "below"; x: 400; y: 300; text: "Below" }
            }
        )",
            QUrl(u"qrc:/tst_framecontrols/Under.qml"_s));
        std::unique_ptr<QQuickItem> content(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY(content);
        // The buttons go under the window's content item, below the host's z of 100.
        content->setParentItem(m_window->contentItem());
        auto *beside = content->findChild<QQuickItem *>(u"beside"_s);
        auto *beneath = content->findChild<QQuickItem *>(u"beneath"_s);
        auto *below = content->findChild<QQuickItem *>(u"below"_s);
        QSignalSpy besideClicked(beside, SIGNAL(clicked()));
        QSignalSpy belowClicked(below, SIGNAL(clicked()));
        QSignalSpy beneathClicked(beneath, SIGNAL(clicked()));
        manager.Show(Toast(u"Over"_s));
        QTRY_COMPARE(Cards().size(), 1);
        QTRY_COMPARE(Cards().first()->x(), 0.0);
        // The toast covers the centre of the beneath button; the other two buttons lie outside it.
        QVERIFY(SceneRect(Cards().first()).contains(Centre(beneath)));

        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, Centre(beside));
        QCOMPARE(besideClicked.size(), 1);
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, Centre(below));
        QCOMPARE(belowClicked.size(), 1);
        // The toast covers the other one and takes the click.
        QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, Centre(beneath));
        // The click on the toast closes nothing: the toast stays in the model.
        QCOMPARE(beneathClicked.size(), 0);
        QCOMPARE(manager.rowCount(), 1);
    }
};

KORVANE_TEST_MAIN(TestFrameControls)
#include "tst_framecontrols.moc"
