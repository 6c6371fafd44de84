// KitToolTip — the kit's tool tip: a small bordered bubble with one line of text.
//
// The kit's buttons make their own from `toolTipText`; use it directly as a child of any item:
//   KitToolTip { text: "Hello"; visible: area.containsMouse }
// Properties (of T.ToolTip): text, delay (ms, 600 here), timeout (ms, -1 = stays), visible.
// It sits centred below its parent item and is kept inside the window.
import QtQuick
import QtQuick.Templates as T
import Korvane.Kit

T.ToolTip {
    id: control

    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height + 6 : 0
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // The application's font, not the platform theme's tool-tip font (see ButtonBase).
    font: Qt.application.font
    margins: 6
    topPadding: 5
    bottomPadding: 5
    leftPadding: 9
    rightPadding: 9
    delay: 600
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: control.font
        color: Theme.toolTipForeground
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: Theme.toolTipBackground
        border.color: Theme.toolTipBorder
        radius: Theme.cornerRadius
    }
}
