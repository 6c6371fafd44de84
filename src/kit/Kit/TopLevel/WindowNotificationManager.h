#pragma once

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Formats/TimeSpan.h>

#include <QAbstractListModel>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace Korvane::Kit {

struct Notification;

// Shows toast notifications in the top-level window it is installed on. It keeps the live
// notifications as a list model (roles title, message, type) that a QML host in the window draws,
// newest last; at most MaxItems live at once (a new one pushes out the oldest), and each goes by
// itself when its expiration has passed (a zero expiration stays until closed).
class WindowNotificationManager : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Installed on a window by code")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(int maxItems READ MaxItems CONSTANT)
    Q_PROPERTY(NotificationPosition position READ Position CONSTANT)

public:
    enum class NotificationType { Information = 0, Success = 1, Warning = 2, Error = 3 };
    Q_ENUM(NotificationType)
    enum class NotificationPosition { TopLeft, TopRight, BottomLeft, BottomRight, TopCenter, BottomCenter };
    Q_ENUM(NotificationPosition)
    enum Role { TitleRole = Qt::UserRole + 1, MessageRole, TypeRole };

    static constexpr int DefaultMaxItems = 5;

    explicit WindowNotificationManager(QObject *parent = nullptr);
    ~WindowNotificationManager() override;

    // Attaches the manager to `topLevel` (null detaches it). A Kit::Window publishes it as its
    // notificationManager for the QML host.
    void Install(QQuickWindow *topLevel);
    [[nodiscard]] QQuickWindow *TopLevel() const { return m_topLevel; }

    // Shows `notification` in the window; without a window there is nowhere to show it and
    // nothing happens.
    void Show(const Notification &notification);
    // Closes the live notification at `index`; an index out of range is ignored.
    Q_INVOKABLE void Close(int index);

    [[nodiscard]] int MaxItems() const { return DefaultMaxItems; }
    [[nodiscard]] NotificationPosition Position() const { return NotificationPosition::TopRight; }
    [[nodiscard]] const Notification &At(int index) const;

    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    struct Entry;

    void Remove(int index);
    void Expire(quint64 id);

    QPointer<QQuickWindow> m_topLevel;
    std::vector<Entry> m_entries;
    // Expiry timers end outside their own tick.
    std::vector<std::unique_ptr<IDispatcherTimer>> m_retiredTimers;
    quint64 m_nextId = 1;
};

using NotificationType = WindowNotificationManager::NotificationType;

// One toast: its title, message and look; it stays for `Expiration` (zero: until closed). It has
// no actions on click or close.
struct Notification {
    QString Title;
    QString Message;
    NotificationType Type = NotificationType::Information;
    TimeSpan Expiration = TimeSpan::FromSeconds(5);
};

} // namespace Korvane::Kit
