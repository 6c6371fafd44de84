/*
 * Checks that the environment names or holds a session bus before connecting, and returns the
 * connection only once it is up.
 */
#include "SessionBus.h"

#include <QDir>
#include <QFileInfo>

namespace Korvane::Kit {

std::optional<QDBusConnection> SessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtimeDirectory = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtimeDirectory.isEmpty() || !QFileInfo::exists(QDir(runtimeDirectory).filePath(QStringLiteral("bus")))) {
            return std::nullopt;
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    // An address can be present and still fail to connect; that also gives nullopt.
    if (!bus.isConnected()) {
        return std::nullopt;
    }
    return bus;
}

} // namespace Korvane::Kit
