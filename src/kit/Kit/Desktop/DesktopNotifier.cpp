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

void DesktopNotifier::Notify(const QString &summary, const QString &body, const QString &category)
{
    const std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) {
        return;
    }
    QVariantMap hints{{u"desktop-entry"_s, m_identity.DesktopEntry}};
    if (!category.isEmpty()) {
        hints.insert(u"category"_s, category);
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QString::fromLatin1(Service), QString::fromLatin1(Path), QString::fromLatin1(Interface), u"Notify"_s);
    // The body may carry markup on most desktops: the text is escaped so that it shows as given.
    // A timeout of -1 leaves the notification's duration to the desktop.
    notify << m_identity.AppName << m_lastId << m_identity.Icon << summary << body.toHtmlEscaped() << QStringList()
           << hints << qint32(-1);
    auto *watcher = new QDBusPendingCallWatcher(bus->asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        const QDBusPendingReply<quint32> reply = *call;
        if (reply.isValid()) {
            m_lastId = reply.value();
        }
        call->deleteLater();
    });
}

} // namespace Korvane::Kit
