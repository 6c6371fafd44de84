#include "Window.h"

#include "WindowNotificationManager.h"
#include <Kit/Assets/AssetLoader.h>

#include <QGuiApplication>
#include <QIcon>
#include <QQmlContext>
#include <QQmlInfo>
#include <QQuickItem>
#include <QScreen>

#include <algorithm>

namespace Korvane::Kit {

namespace {
// The largest size a QWindow accepts.
constexpr int MaximumWindowSize = (1 << 24) - 1;
} // namespace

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
    m_startupLocation = location;
    if (!m_building && !handle()) {
        PlaceOnScreen();
    }
    Q_EMIT startupLocationChanged();
}

void Window::SetCanResize(bool canResize)
{
    if (m_canResize == canResize) {
        return;
    }
    m_canResize = canResize;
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
    ApplyResizeMode();
    // Placed now, before the platform window exists: it is made at its place, with the place
    // among its size hints, and a reparenting window manager maps it there. Moved only after it
    // had been mapped, the window would keep the place it was made at, (0, 0), as its own, while
    // the manager's frame showed it centred.
    PlaceOnScreen();
    if (const QQuickItem *content = Content()) {
        connect(content, &QQuickItem::implicitWidthChanged, this, &Window::FitContent);
        connect(content, &QQuickItem::implicitHeightChanged, this, &Window::FitContent);
    }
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

const QQuickItem *Window::Content() const
{
    const auto children = contentItem()->childItems();
    return children.isEmpty() ? nullptr : children.first();
}

QSize Window::ContentSize() const
{
    const QQuickItem *content = Content();
    return content ? QSize(qCeil(content->implicitWidth()), qCeil(content->implicitHeight())) : QSize();
}

void Window::SizeToContent()
{
    const QSize implicit = ContentSize();
    if (!implicit.isEmpty()) {
        resize(implicit);
    }
}

void Window::FitContent()
{
    // Only while the user cannot resize the window: it grows to what its content needs (larger
    // fonts, longer texts), and never shrinks, so that it does not jump as a text changes.
    const QSize implicit = ContentSize();
    if (m_canResize || implicit.isEmpty()) {
        return;
    }
    QSize grown = size().expandedTo(implicit);
    if (screen()) {
        grown = grown.boundedTo(screen()->availableGeometry().marginsRemoved(frameMargins()).size());
    }
    if (grown == size()) {
        return;
    }
    const QPoint centre = geometry().center();
    resize(grown);
    ApplyResizeMode();
    QRect frame(QPoint(0, 0), grown);
    frame.moveCenter(centre);
    setPosition(frame.topLeft());
    KeepOnScreen();
}

void Window::ApplyResizeMode()
{
    // Where no window manager runs (the offscreen and minimal platforms), nobody resizes the
    // window, and the platform window, once made, takes no size limits and warns when given any.
    static const bool takesSizeLimits
        = QGuiApplication::platformName() != u"offscreen" && QGuiApplication::platformName() != u"minimal";
    if (handle() && !takesSizeLimits) {
        return;
    }
    if (m_canResize) {
        setMinimumSize(QSize(0, 0));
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
    if (area.isValid()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(area.center());
        setPosition(frame.topLeft());
    }
    KeepOnScreen();
}

void Window::KeepOnScreen()
{
    if (!screen()) {
        return;
    }
    // On a screen smaller than the window (a high scale on a small display), the window takes
    // the available area and no more, so that its top edge with the title bar and its caption
    // buttons stays in reach; the content then lays itself out in less room.
    const QRect area = screen()->availableGeometry().marginsRemoved(frameMargins());
    const QSize fitting = size().boundedTo(area.size());
    if (fitting != size()) {
        resize(fitting);
        ApplyResizeMode();
    }
    const QPoint inside(std::clamp(x(), area.left(), area.right() + 1 - width()),
        std::clamp(y(), area.top(), area.bottom() + 1 - height()));
    if (inside != position()) {
        setPosition(inside);
    }
}

} // namespace Korvane::Kit
