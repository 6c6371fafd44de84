#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <vector>

namespace Korvane::Testing {

// A session bus of the test's own: a dbus-daemon with no service files (nothing on the machine is
// started on demand), stopped when the object goes. Start() also makes it the process's session
// bus (DBUS_SESSION_BUS_ADDRESS), which the program's code connects to the first time it needs it.
class PrivateSessionBus
{
public:
    PrivateSessionBus() = default;
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    [[nodiscard]] bool Start(QString &error);
    [[nodiscard]] const QString &Address() const { return m_address; }

private:
    QTemporaryDir m_directory;
    QProcess m_daemon;
    QString m_address;
};

// What a dock and a notification service see on a bus: every launcher-entry Update signal, and,
// when it serves notifications, every Notify call (each answered with the next id from 1).
class DesktopListener : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct LauncherUpdate {
        QString path;
        QString appUri;
        QVariantMap properties;
    };
    struct Notification {
        QString appName;
        quint32 replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        qint32 timeout = 0;
    };

    enum class Role { LauncherEntryOnly, AlsoNotificationService };

    DesktopListener(const QString &address, Role role);
    ~DesktopListener() override;

    [[nodiscard]] bool IsConnected() const { return m_bus.isConnected(); }
    // The unique names of the bus's clients other than this listener.
    [[nodiscard]] QStringList OtherClients() const;

    // As the notification service: the user picked the action `key` of notification `id`, or
    // the notification went (reason 2: the user closed it).
    void InvokeAction(quint32 id, const QString &key);
    void Close(quint32 id, quint32 reason = 2);

    std::vector<LauncherUpdate> updates;
    std::vector<Notification> notifications;

public Q_SLOTS:
    // org.freedesktop.Notifications, as far as a sender needs it.
    quint32 Notify(const QString &appName, quint32 replacesId, const QString &icon, const QString &summary,
        const QString &body, const QStringList &actions, const QVariantMap &hints, qint32 timeout);
    QStringList GetCapabilities() const;

private Q_SLOTS:
    void OnLauncherEntryUpdate(const QDBusMessage &message);

private:
    QString m_name;
    QDBusConnection m_bus;
    quint32 m_lastId = 0;
};

} // namespace Korvane::Testing
