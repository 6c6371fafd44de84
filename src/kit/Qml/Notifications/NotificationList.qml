// NotificationList — internal: the view of a NotificationHost's toasts, which the host makes with
// the first toast it shows (see NotificationHost for what it draws).
import QtQuick
import Korvane.Kit

ListView {
    id: list
    objectName: "notificationList"

    required property NotificationHost host

    // At the host's top right (the loader that holds the list sits at the host's origin and
    // takes the list's size).
    x: list.host.width - list.host.rightMargin - width
    y: list.host.topMargin
    width: Math.max(0, Math.min(list.host.toastWidth, list.host.width - list.host.rightMargin - 12))
    // The whole height, not the toasts' height: a view that shrinks with its content drops a
    // removed toast at once instead of letting it animate out. Not interactive, the view lets
    // the pointer through; only the cards take it.
    height: Math.max(0, list.host.height - list.host.topMargin)
    interactive: false
    spacing: list.host.spacing
    model: list.host.manager

    delegate: NotificationCard {
        width: list.width
        onCloseRequested: {
            if (list.host.manager && index >= 0)
                list.host.manager.Close(index)
        }
    }

    // The toasts already in the manager when the list is made come in as later ones do.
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
