/*
 * Runs a dbus-daemon of the test's own and records what desktop services would see on it. Start()
 * writes a session config into the temporary directory, launches the daemon in the foreground,
 * takes the first line it prints as the bus address and exports that address as
 * DBUS_SESSION_BUS_ADDRESS. DesktopListener joins the address under a connection name of its own
 * and logs each launcher-entry Update signal. In the notification role it also owns the
 * notification service name, answers Notify calls and can send the ActionInvoked and
 * NotificationClosed signals a sender waits for.
 */
#include "PrivateSessionBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

PrivateSessionBus::~PrivateSessionBus()
{
    // Only a daemon that Start() launched is killed, and waiting up to 5 s reaps it so the child
    // does not outlive the object.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
}

bool PrivateSessionBus::Start(QString &error)
{
    const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
    // Both checks come before anything is written, since without the directory there is nowhere
    // for the config file or the bus socket.
    if (daemon.isEmpty() || !m_directory.isValid()) {
        error = u"no dbus-daemon or no temporary directory"_s;
        return false;
    }
    const QString config = m_directory.filePath(u"session.conf"_s);
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
        return false;
    }
    // The bus listens on a socket inside the temporary directory (%1) and lets any client own any
    // name and send anywhere, which the listener needs to claim org.freedesktop.Notifications; no
    // service directory is listed.
    file.write(uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)"_s.arg(m_directory.path())
                   .toUtf8());
    file.close();

    // --nofork keeps the daemon as this QProcess's child, so kill() in the destructor stops it;
    // --print-address makes it write its listening address as one line on standard output.
    m_daemon.start(daemon, {u"--config-file="_s + config, u"--nofork"_s, u"--nopidfile"_s, u"--print-address"_s});
    if (!m_daemon.waitForStarted(5000)) {
        error = m_daemon.errorString();
        return false;
    }
    // The address line may arrive in pieces; each wait gives up after 5 s without output, and then
    // standard error, where the daemon reports a bad config, goes into the error text.
    while (!m_daemon.canReadLine()) {
        if (!m_daemon.waitForReadyRead(5000)) {
            error = u"dbus-daemon printed no address: "_s + QString::fromLocal8Bit(m_daemon.readAllStandardError());
            return false;
        }
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    // Set in this process's environment, so code that connects to the session bus after this point
    // reaches this daemon.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    return true;
}

// The name carries this object's address in hex, so two listeners alive at once get two separate
// connections instead of sharing one under the same name.
DesktopListener::DesktopListener(const QString &address, Role role)
    : m_name(u"desktop-listener-%1"_s.arg(quintptr(this), 0, 16))
    , m_bus(QDBusConnection::connectToBus(address, m_name))
{
    // The empty service and path match the signal from any sender and any object path, so every
    // launcher entry on the bus is recorded.
    m_bus.connect({}, {}, u"com.canonical.Unity.LauncherEntry"_s, u"Update"_s, this,
        SLOT(OnLauncherEntryUpdate(QDBusMessage)));
    if (role == Role::AlsoNotificationService) {
        // ExportAllSlots makes the public slots Notify and GetCapabilities callable under the
        // class's D-Bus interface; owning the well-known name is what lets senders reach them.
        m_bus.registerObject(u"/org/freedesktop/Notifications"_s, this, QDBusConnection::ExportAllSlots);
        m_bus.registerService(u"org.freedesktop.Notifications"_s);
    }
}

DesktopListener::~DesktopListener()
{
    // Drops the named connection so a later listener made at the same address starts with a fresh
    // one.
    QDBusConnection::disconnectFromBus(m_name);
}

QStringList DesktopListener::OtherClients() const
{
    QStringList clients;
    // Unique names start with ':', so the daemon's own name and well-known names are skipped;
    // leaving out this listener's own name means an empty list is a bus nobody else has joined.
    const QStringList names = m_bus.interface()->registeredServiceNames().value();
    for (const QString &name : names) {
        if (name.startsWith(u':') && name != m_bus.baseService()) {
            clients << name;
        }
    }
    return clients;
}

quint32 DesktopListener::Notify(const QString &appName, quint32 replacesId, const QString &icon,
    const QString &summary, const QString &body, const QStringList &actions, const QVariantMap &hints, qint32 timeout)
{
    notifications.push_back({appName, replacesId, icon, summary, body, actions, hints, timeout});
    // Ids start at 1 and rise by one per call, so the first notification recorded is the one
    // InvokeAction(1, ...) refers to; replacesId is only recorded.
    return ++m_lastId;
}

QStringList DesktopListener::GetCapabilities() const
{
    // "actions" in the capabilities tells a sender it may attach action buttons to a notification.
    return {u"actions"_s, u"body"_s, u"body-markup"_s};
}

void DesktopListener::InvokeAction(quint32 id, const QString &key)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"ActionInvoked"_s);
    // Id then key, the argument order of the ActionInvoked signal a notification sender listens
    // for.
    signal << id << key;
    m_bus.send(signal);
}

void DesktopListener::Close(quint32 id, quint32 reason)
{
    QDBusMessage signal = QDBusMessage::createSignal(
        u"/org/freedesktop/Notifications"_s, u"org.freedesktop.Notifications"_s, u"NotificationClosed"_s);
    signal << id << reason;
    m_bus.send(signal);
}

void DesktopListener::OnLauncherEntryUpdate(const QDBusMessage &message)
{
    const QList<QVariant> arguments = message.arguments();
    // The first argument is the application URI; a missing argument becomes an empty string rather
    // than failing.
    LauncherUpdate update{message.path(), arguments.value(0).toString(), {}};
    // A dict arrives as a QDBusArgument until it is taken apart.
    const QVariant properties = arguments.value(1);
    if (properties.canConvert<QDBusArgument>()) {
        properties.value<QDBusArgument>() >> update.properties;
    } else {
        update.properties = properties.toMap();
    }
    updates.push_back(std::move(update));
}

} // namespace Korvane::Testing
