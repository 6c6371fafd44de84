// WindowTitleBar — a title bar drawn in the window's caption area (for a frameless window).
//
//   WindowTitleBar {
//       isMaximizeAllowed: false
//       leftContent: Item { implicitWidth: 16 }
//       rightContent: OverlayInputFilter { Row { ThemeToggleButton { toolTipText: "Toggle Theme" } } }
//   }
//
// From left to right: the left content, the centre content (centred in the space between), the
// right content, then the bar's own caption buttons: minimize, maximize (made only while allowed) and
// close. Slot contents are reparented into the bar; each gets its implicit width, and its
// implicit height centred on the bar (or the bar's whole height when it has none).
//
// Pressing the bar where nothing else takes the press and dragging moves the window
// (QWindow::startSystemMove; where the platform cannot, e.g. with no window manager, the bar
// moves the window by hand). A double click maximizes and restores, only when maximizing is
// allowed.
//
// Properties:
//   leftContent, centerContent, rightContent: Item
//   isMaximizeAllowed: bool        false by default; the maximize button shows only when true
//   showCaptionButtons: bool       true by default; false leaves the caption buttons to others
//   hasCaptionButtons: bool        (read-only) whether the bar shows its own caption buttons
//   bottomBorderWidth: real        1: the line along the bottom edge, in Theme.border
//   padding: real                  0: space around the slots (the caption buttons keep to the
//                                  edge, as caption buttons do)
//   background: color              Theme.windowBackground
// Height 40. Caption buttons: 46 × the bar's height above the bottom line, named "Minimize",
// "Maximize"/"Restore Down" and "Close" for screen readers, not in the Tab chain.
import QtQuick
import Korvane.Kit

Item {
    id: root

    property Item leftContent
    property Item centerContent
    property Item rightContent
    property bool isMaximizeAllowed: false
    property bool showCaptionButtons: true
    readonly property bool hasCaptionButtons: showCaptionButtons
    property real bottomBorderWidth: 1
    property real padding: 0
    property color background: Theme.windowBackground

    readonly property bool maximized: Window.window !== null
                                      && Window.window.visibility === Window.Maximized

    implicitHeight: 40
    implicitWidth: leftSlot.width + centerSlot.width + rightSlot.width + captionButtons.width + 2 * padding

    Accessible.role: Accessible.TitleBar
    Accessible.name: Window.window ? Window.window.title : ""

    function toggleMaximized() {
        const window = Window.window
        if (!window || !isMaximizeAllowed)
            return
        if (maximized)
            window.showNormal()
        else
            window.showMaximized()
    }

    Rectangle {
        anchors.fill: parent
        color: root.background
    }

    // Under everything else: takes the presses that no content takes.
    WindowDragArea {
        id: dragArea
        objectName: "titleBarDragArea"

        anchors.fill: parent
        onDoubleClicked: root.toggleMaximized()
    }

    Item {
        id: slots

        anchors.left: parent.left
        anchors.right: captionButtons.left
        anchors.top: parent.top
        anchors.bottom: bottomBorder.top
        anchors.margins: root.padding

        TitleBarSlot {
            id: leftSlot
            anchors.left: parent.left
            content: root.leftContent
        }
        TitleBarSlot {
            id: rightSlot
            anchors.right: parent.right
            content: root.rightContent
        }
        TitleBarSlot {
            id: centerSlot
            // Centred between the other two, never over them.
            x: Math.round(Math.max(leftSlot.width,
                                   Math.min(parent.width - rightSlot.width - width, (parent.width - width) / 2)))
            content: root.centerContent
        }
    }

    Row {
        id: captionButtons
        objectName: "captionButtons"

        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: bottomBorder.top
        visible: root.showCaptionButtons
        width: visible ? implicitWidth : 0

        CaptionButton {
            objectName: "minimizeButton"
            kind: "minimize"
            height: parent.height
            onClicked: root.Window.window.showMinimized()
        }
        // Made only while maximizing is allowed, as most bars never show it.
        Repeater {
            model: root.isMaximizeAllowed ? 1 : 0

            CaptionButton {
                objectName: "maximizeButton"
                kind: root.maximized ? "restore" : "maximize"
                height: captionButtons.height
                onClicked: root.toggleMaximized()
            }
        }
        CaptionButton {
            objectName: "closeButton"
            kind: "close"
            height: parent.height
            onClicked: root.Window.window.close()
        }
    }

    Rectangle {
        id: bottomBorder

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.bottomBorderWidth
        color: Theme.border
    }
}
