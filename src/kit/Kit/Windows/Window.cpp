/*
 * A QQuickWindow built by QML as a parser-status object. Setters store values, and classBegin and
 * componentComplete bracket construction so the icon loads once after every property is set.
 * componentComplete then sizes the window to its first content item's implicit size and fixes the
 * size limits; showEvent centres it on the first show only, and exposeEvent raises loaded once.
 */
#include "Window.h"

#include <Kit/Assets/AssetLoader.h>
#include "WindowNotificationManager.h"

#include <QIcon>
#include <QQmlContext>
#include <QQmlInfo>
#include <QQuickItem>
#include <QScreen>

namespace Korvane::Kit {

namespace {
// The largest size a QWindow accepts.
constexpr int MaximumWindowSize = (1 << 24) - 1;
}

Window::Window(QWindow *parent)
    : QQuickWindow(parent)
{
}

Window::~Window() = default;

void Window::SetDataContext(QObject *dataContext)
{
    if (m_dataContext == dataContext) {
        return;
    }
    m_dataContext = dataContext;
    Q_EMIT dataContextChanged();
}

void Window::SetStartupLocation(StartupLocation location)
{
    if (m_startupLocation == location) {
        return;
    }
    // Only stored: the place is applied at the first show, not when this changes later.
    m_startupLocation = location;
    Q_EMIT startupLocationChanged();
}

void Window::SetCanResize(bool canResize)
{
    if (m_canResize == canResize) {
        return;
    }
    m_canResize = canResize;
    // Before the platform window exists, componentComplete applies the limits; after that, a
    // change applies at once.
    if (handle()) {
        ApplyResizeMode();
    }
    Q_EMIT canResizeChanged();
}

void Window::SetIconSource(const QUrl &source)
{
    if (m_iconSource == source) {
        return;
    }
    m_iconSource = source;
    // During construction the icon loads once, in componentComplete, whatever order the properties
    // come in.
    if (!m_building) {
        ApplyIcon();
    }
    Q_EMIT iconSourceChanged();
}

WindowNotificationManager *Window::NotificationManager() const
{
    return m_notificationManager;
}

void Window::SetNotificationManager(WindowNotificationManager *manager)
{
    if (m_notificationManager == manager) {
        return;
    }
    m_notificationManager = manager;
    Q_EMIT notificationManagerChanged();
}

void Window::OnLoaded()
{
    Q_EMIT loaded();
}

void Window::classBegin()
{
    m_building = true;
}

void Window::componentComplete()
{
    m_building = false;
    ApplyIcon();
    SizeToContent();
    // Runs after SizeToContent, so a fixed-size window takes its content's size as its limits.
    ApplyResizeMode();
}

void Window::showEvent(QShowEvent *event)
{
    // A window hidden and shown again stays where it was instead of being centred again.
    if (!m_placed) {
        m_placed = true;
        PlaceOnScreen();
    }
    QQuickWindow::showEvent(event);
}

void Window::exposeEvent(QExposeEvent *event)
{
    // Loaded comes before the first frame is drawn, so that the first frame already shows what
    // OnLoaded binds (the view model) instead of the view without it.
    if (!m_loaded && isExposed()) {
        m_loaded = true;
        OnLoaded();
    }
    QQuickWindow::exposeEvent(event);
}

void Window::ApplyIcon()
{
    if (m_iconSource.isEmpty()) {
        setIcon(QIcon());
        return;
    }
    // A path in a QML document is relative to the document, and the engine may redirect it.
    const QQmlContext *context = qmlContext(this);
    const QUrl source = context ? context->resolvedUrl(m_iconSource) : m_iconSource;
    QString error;
    const std::optional<QIcon> icon = AssetLoader::TryLoadIcon(source, error);
    if (!icon) {
        // The window has no fallback icon: say which asset is missing and where it was asked for.
        qmlWarning(this) << "iconSource: " << error;
    }
    setIcon(icon.value_or(QIcon()));
}

void Window::SizeToContent()
{
    const auto children = contentItem()->childItems();
    if (children.isEmpty()) {
        return;
    }
    const QQuickItem *content = children.first();
    // Rounds up, so an implicit width of 100.4 gets 101 pixels, not 100.
    const QSize implicit(qCeil(content->implicitWidth()), qCeil(content->implicitHeight()));
    // An empty size (either side zero or less) leaves the window's size as it was set.
    if (!implicit.isEmpty()) {
        resize(implicit);
    }
}

void Window::ApplyResizeMode()
{
    if (m_canResize) {
        setMinimumSize(QSize(0, 0));
        // (1 << 24) - 1 = 16777215 on each side, which lifts any earlier fixed limit.
        setMaximumSize(QSize(MaximumWindowSize, MaximumWindowSize));
    } else {
        setMinimumSize(size());
        setMaximumSize(size());
    }
}

void Window::PlaceOnScreen()
{
    QRect area;
    if (m_startupLocation == StartupLocation::CenterScreen && screen()) {
        area = screen()->availableGeometry();
    } else if (m_startupLocation == StartupLocation::CenterOwner && transientParent()) {
        area = transientParent()->frameGeometry();
    }
    // A Manual location, or no screen or owner, leaves area invalid and the position untouched.
    // Example: a 400×300 window on the area (0, 0, 1920×1040), centred at (959, 519), gets its
    // top-left at (760, 370).
    if (area.isValid()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(area.center());
        setPosition(frame.topLeft());
    }
}

} // namespace Korvane::Kit
