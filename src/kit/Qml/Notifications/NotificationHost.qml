// NotificationHost — draws the toasts of a WindowNotificationManager at the top right of the
// area it covers. Put it over the window's content, last and on top:
//
//   NotificationHost { anchors.fill: parent; z: 100; manager: window.notificationManager }
//
// Toasts stack downwards in the order they came (the newest at the bottom), at most
// `manager.maxItems` live at once, since the manager keeps no more. Each is a card with a type
// icon (Information, Success, Warning, Error, in the theme's accent, success, warning and danger
// colours), its title and message, and a close button that closes it through the manager. A toast
// slides in from the right while fading in; when the manager lets it go (closed, expired or pushed
// out) it slides out and fades before it goes, and the others move up.
// Only the cards take the pointer; the rest of the host lets everything through.
//
// Properties:
//   manager: WindowNotificationManager   by default the manager of the host's window (a KitWindow's
//                                        notificationManager); null shows nothing
//   topMargin, rightMargin: real         12: from the host's top and right edges
//   spacing: real                        10: between toasts
//   toastWidth: real                     340 (narrower when the host is)
// Cards are Items with objectName "notification"; each is an AlertMessage for screen readers,
// named by its title and described by its message.
import QtQuick
import Korvane.Kit

Item {
    id: host

    property WindowNotificationManager manager: Window.window ? (Window.window.notificationManager ?? null) : null
    property real topMargin: 12
    property real rightMargin: 12
    property real spacing: 10
    property real toastWidth: 340

    ListView {
        id: list
        objectName: "notificationList"

        anchors.top: parent.top
        anchors.right: parent.right
        anchors.topMargin: host.topMargin
        anchors.rightMargin: host.rightMargin
        width: Math.max(0, Math.min(host.toastWidth, host.width - host.rightMargin - 12))
        // The whole height, not the toasts' height: a view that shrinks with its content drops a
        // removed toast at once instead of letting it animate out. Not interactive, the view lets
        // the pointer through; only the cards take it.
        height: Math.max(0, host.height - host.topMargin)
        interactive: false
        spacing: host.spacing
        model: host.manager

        delegate: NotificationCard {
            width: list.width
            onCloseRequested: {
                if (host.manager && index >= 0)
                    host.manager.Close(index)
            }
        }

        // Toasts already in the manager when the host is made come in as new ones do.
        populate: list.add
        add: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
            NumberAnimation { property: "x"; from: 48; to: 0; duration: 260; easing.type: Easing.OutCubic }
        }
        remove: Transition {
            NumberAnimation { property: "opacity"; to: 0; duration: 200; easing.type: Easing.InCubic }
            NumberAnimation { property: "x"; to: 48; duration: 200; easing.type: Easing.InCubic }
        }
        displaced: Transition {
            // The others move up once a leaving toast has mostly faded.
            SequentialAnimation {
                PauseAnimation { duration: 120 }
                NumberAnimation { property: "y"; duration: 220; easing.type: Easing.OutCubic }
            }
            // A toast caught halfway in its own entrance ends it.
            NumberAnimation { property: "opacity"; to: 1; duration: 220 }
            NumberAnimation { property: "x"; to: 0; duration: 220 }
        }
    }
}
