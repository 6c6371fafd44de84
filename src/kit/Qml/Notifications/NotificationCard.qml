// NotificationCard — internal: one toast of NotificationHost, a delegate of the manager's model
// (roles title, message, type).
import QtQuick
import Korvane.Kit

Item {
    id: card
    objectName: "notification"

    required property int index
    required property string title
    required property string message
    required property int type
    // Set once the manager has let the toast go, while it animates out.
    property bool leaving: false

    signal closeRequested()

    // Information 0, Success 1, Warning 2, Error 3.
    readonly property color typeColor: type === 1 ? Theme.success
                                     : type === 2 ? Theme.warning
                                     : type === 3 ? Theme.danger : Theme.accent
    readonly property color typeForeground: type === 1 ? Theme.successForeground
                                          : type === 2 ? Theme.warningForeground
                                          : type === 3 ? Theme.dangerForeground : Theme.accentForeground

    implicitHeight: Math.max(icon.height, texts.implicitHeight, closeButton.height) + 2 * 14

    ListView.onRemove: leaving = true

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    Accessible.description: message

    // A soft shadow: faint rounded layers, each a little larger, falling a little lower; where
    // they overlap near the card they add up, so the shadow fades out from its edge.
    Repeater {
        model: 6

        Rectangle {
            required property int index
            readonly property real spread: index + 1

            x: -spread
            y: 2 - 0.5 * spread
            width: card.width + 2 * spread
            height: card.height + 1.5 * spread
            radius: surface.radius + spread
            color: Qt.rgba(Theme.shadow.r, Theme.shadow.g, Theme.shadow.b, Theme.shadow.a / 12)
        }
    }

    Rectangle {
        id: surface

        anchors.fill: parent
        radius: 8
        color: Theme.controlFill
        border.width: 1
        border.color: Theme.controlBorder
    }

    // The card takes the pointer, so that nothing under it is clicked by mistake.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
    }

    // The type icon: a disc in the type's colour with a glyph (i, check, !, cross).
    Rectangle {
        id: icon
        objectName: "notificationIcon"

        x: 14
        y: 14
        width: 20
        height: 20
        radius: 10
        color: card.typeColor

        VectorGlyph {
            anchors.fill: parent
            strokeColor: card.typeForeground
            strokeWidth: 1.75
            capStyle: VectorGlyph.RoundCap
            joinStyle: VectorGlyph.RoundJoin
            path: {
                switch (card.type) {
                case 1: return "M 6 10.3 L 8.7 13 L 14 7.4"
                case 2: return "M 10 5.6 L 10 11 M 10 14.2 L 10 14.3"
                case 3: return "M 7 7 L 13 13 M 13 7 L 7 13"
                }
                return "M 10 5.7 L 10 5.8 M 10 9 L 10 14.4"
            }
        }
    }

    Column {
        id: texts

        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: closeButton.left
        anchors.rightMargin: 8
        anchors.top: parent.top
        anchors.topMargin: 14
        spacing: 3

        Text {
            objectName: "notificationTitle"
            width: parent.width
            // Level with the icon's centre.
            topPadding: 1
            text: card.title
            // What a notification says may come from outside: drawn as it is, never as markup,
            // and in a few lines at most.
            textFormat: Text.PlainText
            maximumLineCount: 2
            elide: Text.ElideRight
            visible: text !== ""
            color: Theme.foreground
            font.pixelSize: 14
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Text {
            objectName: "notificationMessage"
            width: parent.width
            text: card.message
            textFormat: Text.PlainText
            maximumLineCount: 4
            elide: Text.ElideRight
            visible: text !== ""
            color: Theme.secondaryForeground
            font.pixelSize: 13
            lineHeight: 1.15
            wrapMode: Text.Wrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    KitButton {
        id: closeButton
        objectName: "notificationCloseButton"

        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.top: parent.top
        anchors.topMargin: 10
        width: 28
        height: 28
        padding: 0
        classes: ["theme-subtle"]
        toolTipText: "Close"
        enabled: !card.leaving

        onClicked: card.closeRequested()

        VectorGlyph {
            width: 10
            height: 10
            strokeColor: closeButton.foregroundColor
            strokeWidth: 1.25
            capStyle: VectorGlyph.RoundCap
            path: "M 1 1 L 9 9 M 9 1 L 1 9"
        }
    }
}
