#pragma once

#include <QObject>
#include <QString>

namespace Korvane::Kit {

// Sends notifications to the desktop's notification service (org.freedesktop.Notifications), for
// news the user should get while the program's window is out of sight. Each notification replaces
// the one this sender showed before, if the desktop still shows it. The call does not wait for the
// service; without a session bus or a service nothing is shown and nothing is said.
class DesktopNotifier : public QObject
{
    Q_OBJECT

public:
    struct Identity {
        // The program's name as the desktop shows it.
        QString AppName;
        // The program's desktop entry without ".desktop"; the desktop takes its settings for the
        // program's notifications from it.
        QString DesktopEntry;
        // An icon name from the icon theme, or a file URL.
        QString Icon;
    };

    explicit DesktopNotifier(Identity identity, QObject *parent = nullptr);

    // Shows `summary` and `body` (plain text); `category` is one of the notification service's
    // standard categories, such as "transfer.complete", or empty.
    void Notify(const QString &summary, const QString &body, const QString &category = {});

    [[nodiscard]] const Identity &Sender() const { return m_identity; }

    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *Interface = "org.freedesktop.Notifications";

private:
    Identity m_identity;
    // The service's id of the last notification shown, 0 before the first.
    quint32 m_lastId = 0;
};

} // namespace Korvane::Kit
