#pragma once

#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

class WindowNotificationManager;

// A top-level window with the conveniences of a desktop window class: a data context, a start-up
// position, a switch for user resizing, an icon given as an asset URL and a one-time loaded event.
// The icon holds every image of the asset (all sizes of an ICO file); an asset that cannot be
// opened is reported as a QML warning at the window's place in its document.
// Its size follows the implicit size of its content unless the content sets a size; while the
// user cannot resize it, it grows (never shrinks) as its content's implicit size grows, keeping
// its centre. It is placed before its platform window is made, and kept within the screen's
// available area, shrunk to it if it is larger.
class Window : public QQuickWindow, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_NAMED_ELEMENT(KitWindow)
    Q_PROPERTY(QObject *dataContext READ DataContext WRITE SetDataContext NOTIFY dataContextChanged)
    Q_PROPERTY(
        StartupLocation startupLocation READ GetStartupLocation WRITE SetStartupLocation NOTIFY startupLocationChanged)
    Q_PROPERTY(bool canResize READ CanResize WRITE SetCanResize NOTIFY canResizeChanged)
    Q_PROPERTY(QUrl iconSource READ IconSource WRITE SetIconSource NOTIFY iconSourceChanged)
    Q_PROPERTY(bool isLoaded READ IsLoaded NOTIFY loaded)
    Q_PROPERTY(Korvane::Kit::WindowNotificationManager *notificationManager READ NotificationManager NOTIFY
            notificationManagerChanged)
    Q_MOC_INCLUDE("WindowNotificationManager.h")

public:
    enum class StartupLocation { Manual = 0, CenterScreen = 1, CenterOwner = 2 };
    Q_ENUM(StartupLocation)

    explicit Window(QWindow *parent = nullptr);
    ~Window() override;

    [[nodiscard]] QObject *DataContext() const { return m_dataContext; }
    void SetDataContext(QObject *dataContext);

    [[nodiscard]] StartupLocation GetStartupLocation() const { return m_startupLocation; }
    void SetStartupLocation(StartupLocation location);

    [[nodiscard]] bool CanResize() const { return m_canResize; }
    void SetCanResize(bool canResize);

    [[nodiscard]] QUrl IconSource() const { return m_iconSource; }
    void SetIconSource(const QUrl &source);

    [[nodiscard]] bool IsLoaded() const { return m_loaded; }

    // The notification manager installed on this window (WindowNotificationManager::Install),
    // whose toasts the window's QML host draws; null when there is none.
    [[nodiscard]] WindowNotificationManager *NotificationManager() const;
    void SetNotificationManager(WindowNotificationManager *manager);

Q_SIGNALS:
    void dataContextChanged();
    void startupLocationChanged();
    void canResizeChanged();
    void iconSourceChanged();
    void notificationManagerChanged();
    // Raised once, when the shown window is first exposed, before its first frame is drawn.
    void loaded();

protected:
    // Runs once, when the shown window is first exposed and before its first frame; the base
    // raises `loaded`.
    virtual void OnLoaded();

    void classBegin() override;
    // Sizes and places the window before it is first shown, so that the size hints and the
    // place are in place when the platform window is made.
    void componentComplete() override;
    void exposeEvent(QExposeEvent *event) override;

private:
    void ApplyIcon();
    [[nodiscard]] const QQuickItem *Content() const;
    [[nodiscard]] QSize ContentSize() const;
    void SizeToContent();
    void FitContent();
    void ApplyResizeMode();
    void PlaceOnScreen();
    void KeepOnScreen();

    QObject *m_dataContext = nullptr;
    StartupLocation m_startupLocation = StartupLocation::Manual;
    bool m_canResize = true;
    bool m_loaded = false;
    // Between classBegin and componentComplete, while QML sets the properties.
    bool m_building = false;
    QUrl m_iconSource;
    QPointer<WindowNotificationManager> m_notificationManager;
};

} // namespace Korvane::Kit
