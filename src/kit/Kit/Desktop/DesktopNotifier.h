#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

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

    // A button on the notification, where the desktop shows them.
    struct Action {
        // The name the service reports it by; "default" is a click on the notification itself.
        QString Key;
        // The button's text.
        QString Label;
        // Run, on this thread, when the user picks it.
        std::function<void()> Invoked;
    };

    explicit DesktopNotifier(Identity identity, QObject *parent = nullptr);

    // Shows `summary` and `body` (plain text); `category` is one of the notification service's
    // standard categories, such as "transfer.complete", or empty. The actions are offered on this
    // notification only: once the service has closed it, or another has replaced it, none of them
    // runs.
    void Notify(const QString &summary, const QString &body, const QString &category = {},
        std::vector<Action> actions = {});

    [[nodiscard]] const Identity &Sender() const { return m_identity; }

    static constexpr const char *Service = "org.freedesktop.Notifications";
    static constexpr const char *Path = "/org/freedesktop/Notifications";
    static constexpr const char *Interface = "org.freedesktop.Notifications";

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString &key);
    void OnNotificationClosed(uint id, uint reason);

private:
    Identity m_identity;
    // The service's id of the last notification shown, 0 before the first.
    quint32 m_lastId = 0;
    // The actions of that notification, while the service shows it.
    std::vector<Action> m_actions;
    // Whether the service's signals reach this sender.
    bool m_listening = false;
};

} // namespace Korvane::Kit
