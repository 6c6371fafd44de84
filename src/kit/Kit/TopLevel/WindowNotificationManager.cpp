/*
 * Keeps the live toasts as a vector of entries, each with a fixed id and, if it expires, its own
 * dispatcher timer whose tick calls Expire by that id. Show, Close and Expire all go through
 * Remove, which wraps the vector change in model signals and countChanged.
 */
#include "WindowNotificationManager.h"

#include "Window.h"

namespace Korvane::Kit {

// Indexes shift as entries go, but the id stays, so an expiry tick finds its entry by id; expiry
// holds the tick subscription.
struct WindowNotificationManager::Entry {
    quint64 id;
    Notification notification;
    std::unique_ptr<IDispatcherTimer> timer;
    Subscription expiry;
};

WindowNotificationManager::WindowNotificationManager(QObject *parent)
    : QAbstractListModel(parent)
{
}

WindowNotificationManager::~WindowNotificationManager()
{
    // Detaching clears a Kit::Window's notificationManager before this object is gone.
    Install(nullptr);
}

void WindowNotificationManager::Install(QQuickWindow *topLevel)
{
    if (m_topLevel == topLevel) {
        return;
    }
    // Clears the old window's property only while it still points here, so another manager
    // installed there meanwhile keeps it.
    if (auto *window = qobject_cast<Window *>(m_topLevel.data()); window && window->NotificationManager() == this) {
        window->SetNotificationManager(nullptr);
    }
    m_topLevel = topLevel;
    if (auto *window = qobject_cast<Window *>(topLevel)) {
        window->SetNotificationManager(this);
    }
}

void WindowNotificationManager::Show(const Notification &notification)
{
    if (!m_topLevel) {
        return;
    }
    Entry entry{m_nextId++, notification, nullptr, {}};
    if (notification.Expiration > TimeSpan::Zero()) {
        entry.timer = CreateDispatcherTimer();
        entry.timer->SetInterval(notification.Expiration);
        // Captures the id, not the row: earlier removals may shift rows before this tick comes.
        entry.expiry = entry.timer->Tick().Subscribe([this, id = entry.id] { Expire(id); });
        entry.timer->Start();
    }
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_entries.push_back(std::move(entry));
    endInsertRows();
    Q_EMIT countChanged();

    // With MaxItems 5, the sixth Show inserts at row 5 and then removes row 0, the oldest.
    if (rowCount() > MaxItems()) {
        Remove(0);
    }
}

void WindowNotificationManager::Close(int index)
{
    if (index >= 0 && index < rowCount()) {
        Remove(index);
    }
}

const Notification &WindowNotificationManager::At(int index) const
{
    return m_entries.at(std::size_t(index)).notification;
}

void WindowNotificationManager::Expire(quint64 id)
{
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
    if (entry != m_entries.end()) {
        Remove(int(entry - m_entries.begin()));
    }
}

void WindowNotificationManager::Remove(int index)
{
    beginRemoveRows({}, index, index);
    auto entry = m_entries.begin() + index;
    if (entry->timer) {
        entry->timer->Stop();
        entry->expiry.Unsubscribe();
        // Remove may run inside the very timer's tick, so the timer is kept alive and freed later;
        // only the first retired timer queues the clear, and later ones join that batch.
        if (m_retiredTimers.empty()) {
            QMetaObject::invokeMethod(this, [this] { m_retiredTimers.clear(); }, Qt::QueuedConnection);
        }
        m_retiredTimers.push_back(std::move(entry->timer));
    }
    m_entries.erase(entry);
    endRemoveRows();
    Q_EMIT countChanged();
}

int WindowNotificationManager::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant WindowNotificationManager::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.row() >= rowCount()) {
        return {};
    }
    const Notification &notification = m_entries[std::size_t(index.row())].notification;
    switch (role) {
    case TitleRole:
    case Qt::DisplayRole:
        return notification.Title;
    case MessageRole:
        return notification.Message;
    case TypeRole:
        return int(notification.Type);
    default:
        return {};
    }
}

QHash<int, QByteArray> WindowNotificationManager::roleNames() const
{
    return {{TitleRole, "title"}, {MessageRole, "message"}, {TypeRole, "type"}};
}

} // namespace Korvane::Kit
