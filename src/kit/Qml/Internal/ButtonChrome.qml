// ButtonChrome — internal: the background of the kit's buttons and the colours they draw with.
//
// Used as a button's `background`. Give it the button (`control`), its style classes and
// whether it is subtle; read `foreground` for the button's text and glyph colour.
//   subtle  — no fill at rest; a translucent fill shows on hover and press.
//   plain   — a filled, bordered button; with "accent", "danger" or "success" the fill takes
//             that colour and the foreground the colour made to be read on it.
//   caption — a window caption button: square, subtle; with "danger" (close) the fill turns
//             the theme's caption-close red under the pointer, with a white glyph.
// A focus ring is drawn around the chrome while the button has keyboard focus (visualFocus).
import QtQuick
import QtQuick.Templates as T
import Korvane.Kit

Rectangle {
    id: chrome

    required property T.AbstractButton control
    property list<string> classes
    readonly property bool caption: classes.indexOf("caption") >= 0
    property bool subtle: caption || classes.indexOf("theme-subtle") >= 0

    readonly property string family: classes.indexOf("danger") >= 0 ? "danger"
                                   : classes.indexOf("accent") >= 0 ? "accent"
                                   : classes.indexOf("success") >= 0 ? "success" : ""
    readonly property bool down: control.down
    readonly property bool hovered: control.hovered && control.enabled

    readonly property color foreground: {
        if (!control.enabled)
            return Theme.disabledForeground
        if (caption)
            return family === "danger" && (down || hovered) ? Theme.captionCloseForeground : Theme.foreground
        if (subtle) {
            switch (family) {
            case "accent": return Theme.accentText
            case "danger": return Theme.dangerText
            case "success": return Theme.successText
            }
            return Theme.foreground
        }
        switch (family) {
        case "accent": return Theme.accentForeground
        case "danger": return Theme.dangerForeground
        case "success": return Theme.successForeground
        }
        return Theme.foreground
    }

    implicitWidth: 32
    implicitHeight: 32
    radius: caption ? 0 : Theme.cornerRadius
    border.width: subtle || family !== "" ? 0 : 1
    border.color: Theme.controlBorder
    color: {
        if (subtle) {
            if (!control.enabled || !(down || hovered))
                return "transparent"
            if (caption && family === "danger")
                return down ? Theme.captionCloseFillPressed : Theme.captionCloseFill
            if (caption)
                return down ? Theme.subtleFillPressed : Theme.subtleFillHover
            switch (family) {
            case "accent": return down ? Theme.accentSubtleFillPressed : Theme.accentSubtleFillHover
            case "danger": return down ? Theme.dangerSubtleFillPressed : Theme.dangerSubtleFillHover
            }
            return down ? Theme.subtleFillPressed : Theme.subtleFillHover
        }
        if (!control.enabled)
            return Theme.controlFillDisabled
        switch (family) {
        case "accent": return down ? Theme.accentPressed : hovered ? Theme.accentHover : Theme.accent
        case "danger": return down ? Theme.dangerPressed : hovered ? Theme.dangerHover : Theme.danger
        // Hover and press on a success fill: the theme's subtle fills laid over it.
        case "success": return down ? Qt.tint(Theme.success, Theme.subtleFillPressed)
                             : hovered ? Qt.tint(Theme.success, Theme.subtleFillHover) : Theme.success
        }
        return down ? Theme.controlFillPressed : hovered ? Theme.controlFillHover : Theme.controlFill
    }

    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -(Theme.focusRingWidth + 1)
        radius: chrome.radius + Theme.focusRingWidth + 1
        color: "transparent"
        border.width: Theme.focusRingWidth
        border.color: Theme.focusRing
        visible: chrome.control.visualFocus
    }
}
