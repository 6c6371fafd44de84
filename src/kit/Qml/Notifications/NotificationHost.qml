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

    // The list and its cards are made with the first toast, not with the window: a start that
    // shows none neither loads nor builds them. Once made the list stays.
    function makeList() {
        if (toastList.status === Loader.Null)
            toastList.setSource("NotificationList.qml", { host: host })
    }
    // Toasts the manager holds already come in as the list is made.
    onManagerChanged: if (manager && manager.count > 0) makeList()
    Component.onCompleted: if (manager && manager.count > 0) makeList()

    Connections {
        target: toastList.status === Loader.Null ? host.manager : null
        // Made just before the first toast goes in, which then comes in as any later one does.
        function onRowsAboutToBeInserted() { host.makeList() }
    }

    Loader {
        id: toastList
    }
}
