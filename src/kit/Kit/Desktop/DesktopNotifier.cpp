#include "DesktopNotifier.h"

#include "SessionBus.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

DesktopNotifier::DesktopNotifier(Identity identity, QObject *parent)
    : QObject(parent)
    , m_identity(std::move(identity))
{
}

void DesktopNotifier::Notify(const QString &summary, const QString &body, const QString &category,
    std::vector<Action> actions)
{
    std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) {
        return;
    }
    if (!actions.empty() && !m_listening) {
        // Only the service's own signals: the bus delivers those of the name's owner alone.
        const QString service = QString::fromLatin1(Service);
        const QString path = QString::fromLatin1(Path);
        const QString interface = QString::fromLatin1(Interface);
        m_listening = bus->connect(service, path, interface, u"ActionInvoked"_s, this,
                          SLOT(OnActionInvoked(uint,QString)))
            && bus->connect(service, path, interface, u"NotificationClosed"_s, this,
                SLOT(OnNotificationClosed(uint,uint)));
    }
    QVariantMap hints{{u"desktop-entry"_s, m_identity.DesktopEntry}};
    if (!category.isEmpty()) {
        hints.insert(u"category"_s, category);
    }
    QStringList actionList;
    for (const Action &action : actions) {
        actionList << action.Key << action.Label;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface), u"Notify"_s);
    // The body may carry markup on most desktops: the text is escaped so that it shows as given.
    // A timeout of -1 leaves the notification's duration to the desktop.
    notify << m_identity.AppName << m_lastId << m_identity.Icon << summary << body.toHtmlEscaped() << actionList
           << hints << qint32(-1);
    // What the last notification offered goes with it, even before the service has answered.
    m_actions.clear();
    auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
        [this, actions = std::move(actions)](QDBusPendingCallWatcher *call) mutable {
            const QDBusPendingReply<quint32> reply = *call;
            if (reply.isValid()) {
                m_lastId = reply.value();
                m_actions = std::move(actions);
            }
            call->deleteLater();
        });
}

void DesktopNotifier::OnActionInvoked(uint id, const QString &key)
{
    if (id == 0 || id != m_lastId) {
        return;
    }
    for (const Action &action : m_actions) {
        if (action.Key == key) {
            // A copy: the action may send another notification, which replaces the list.
            const std::function<void()> invoked = action.Invoked;
            if (invoked) {
                invoked();
            }
            return;
        }
    }
}

void DesktopNotifier::OnNotificationClosed(uint id, uint)
{
    if (id != 0 && id == m_lastId) {
        m_actions.clear();
    }
}

} // namespace Korvane::Kit
