#include "LauncherEntry.h"

#include "SessionBus.h"

#include <QDBusMessage>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

// The interface has no look for a paused or failed transfer.
const bool LauncherEntry::ShowsStates = false;

void LauncherEntry::Send(const QVariantMap &properties) const
{
    const std::optional<QDBusConnection> bus = SessionBus();
    if (!bus) {
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(m_objectPath, QString::fromLatin1(Interface), u"Update"_s);
    update << m_appUri << properties;
    bus->send(update);
}

} // namespace Korvane::Kit
