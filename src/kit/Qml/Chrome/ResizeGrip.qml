// ResizeGrip — the grip at a window's bottom-right corner: six dots in a triangle. Dragging it
// past the drag threshold resizes the window from its bottom-right corner
// (QWindow::startSystemResize; where the platform cannot, e.g. with no window manager, the grip
// resizes the window by hand). See WindowDragArea.
//
//   ResizeGrip { anchors.right: parent.right; anchors.bottom: parent.bottom }
//
// It is shown only while its window may be resized: Kit windows (KitWindow) say so with
// `canResize`; other windows may be resized unless their minimum and maximum sizes are equal.
// A maximized or full-screen window shows no grip.
// Hidden, it keeps its implicit size (16 × 16), and has no content until it is first shown.
//
// Read-only: resizable (bool) — whether the window may be resized now.
import QtQuick
import Korvane.Kit

Item {
    id: root

    readonly property bool resizable: {
        const window = Window.window
        if (!window || window.visibility === Window.Maximized || window.visibility === Window.FullScreen)
            return false
        if (window.canResize !== undefined)
            return window.canResize
        return window.minimumWidth !== window.maximumWidth || window.minimumHeight !== window.maximumHeight
    }

    implicitWidth: 16
    implicitHeight: 16
    visible: resizable

    // The dots and the mouse area are made only while the grip shows: a window of fixed size,
    // as most are, never pays for them.
    Loader {
        anchors.fill: parent
        active: root.resizable

        sourceComponent: Item {
            Repeater {
                // Columns and rows of the dots, counted from the bottom-right corner.
                model: [[0, 0], [1, 0], [2, 0], [0, 1], [1, 1], [0, 2]]

                Rectangle {
                    required property var modelData

                    x: root.width - 4 - 4 * modelData[0]
                    y: root.height - 4 - 4 * modelData[1]
                    width: 2
                    height: 2
                    radius: 1
                    color: Theme.secondaryForeground
                    opacity: 0.7
                }
            }

            WindowDragArea {
                anchors.fill: parent
                cursorShape: Qt.SizeFDiagCursor
                resizes: true
            }
        }
    }
}
