// WindowDragArea — internal: a MouseArea that moves its window, or resizes it from the
// bottom-right corner, while the left button drags it.
//
//   WindowDragArea { anchors.fill: parent }                  // moves the window
//   WindowDragArea { anchors.fill: parent; resizes: true }   // resizes it
//
// A press hands the drag to the platform (QWindow::startSystemMove or startSystemResize), so that
// the window manager moves or resizes the window as it does its own; where the platform cannot
// (e.g. with no window manager) the area follows the pointer and sets the window's position or
// size itself, within its minimum and maximum size.
import QtQuick

MouseArea {
    id: area

    // false: the drag moves the window; true: it resizes the window from its bottom-right corner.
    property bool resizes: false

    // While the platform could not take the drag: where it began, and the window then.
    property bool byHand: false
    property point pressedAt
    property rect startGeometry

    acceptedButtons: Qt.LeftButton

    onPressed: (mouse) => {
        const window = Window.window
        if (!window)
            return
        byHand = !(resizes ? window.startSystemResize(Qt.RightEdge | Qt.BottomEdge) : window.startSystemMove())
        if (byHand) {
            pressedAt = mapToGlobal(mouse.x, mouse.y)
            startGeometry = Qt.rect(window.x, window.y, window.width, window.height)
        }
    }
    onPositionChanged: (mouse) => {
        if (!byHand)
            return
        const window = Window.window
        const at = mapToGlobal(mouse.x, mouse.y)
        const dx = at.x - pressedAt.x
        const dy = at.y - pressedAt.y
        if (resizes) {
            window.width = Math.max(window.minimumWidth, Math.min(window.maximumWidth, startGeometry.width + dx))
            window.height = Math.max(window.minimumHeight, Math.min(window.maximumHeight, startGeometry.height + dy))
        } else {
            window.x = startGeometry.x + dx
            window.y = startGeometry.y + dy
        }
    }
    onReleased: byHand = false
    onCanceled: byHand = false
}
