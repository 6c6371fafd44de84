// WindowDragArea — internal: a MouseArea that moves its window, or resizes it from the
// bottom-right corner, while the left button drags it.
//
//   WindowDragArea { anchors.fill: parent }                  // moves the window
//   WindowDragArea { anchors.fill: parent; resizes: true }   // resizes it
//
// Once the pointer has moved past the drag threshold (Qt.styleHints.startDragDistance) with the
// button held, the area hands the drag to the platform (QWindow::startSystemMove or
// startSystemResize), so that the window manager moves or resizes the window as it does its own;
// where the platform cannot (e.g. with no window manager) the area follows the pointer and sets
// the window's position or size itself, within its minimum and maximum size. A click, press and
// release at one spot, starts nothing: handed a move on the press, the window manager would miss
// a release that comes with it and go on moving the window with no button held.
import QtQuick

MouseArea {
    id: area

    // false: the drag moves the window; true: it resizes the window from its bottom-right corner.
    property bool resizes: false

    // Between the press and the pointer passing the threshold; then whether the platform could
    // not take the drag. Where the press was, and the window then.
    property bool pending: false
    property bool byHand: false
    property point pressedAt
    property rect startGeometry

    // The left button only: MouseArea's default (not written out as `Qt.LeftButton`, whose look-up
    // would cost the start-up what CaptionButton's focusPolicy says).

    onPressed: (mouse) => {
        const window = Window.window
        if (!window)
            return
        pending = true
        pressedAt = mapToGlobal(mouse.x, mouse.y)
        startGeometry = Qt.rect(window.x, window.y, window.width, window.height)
    }
    onPositionChanged: (mouse) => {
        const window = Window.window
        if (!window || !(pending || byHand))
            return
        const at = mapToGlobal(mouse.x, mouse.y)
        const dx = at.x - pressedAt.x
        const dy = at.y - pressedAt.y
        if (pending) {
            const threshold = Qt.styleHints.startDragDistance
            if (Math.abs(dx) <= threshold && Math.abs(dy) <= threshold)
                return
            pending = false
            byHand = !(resizes ? window.startSystemResize(Qt.RightEdge | Qt.BottomEdge) : window.startSystemMove())
            if (!byHand)
                return
        }
        if (resizes) {
            window.width = Math.max(window.minimumWidth, Math.min(window.maximumWidth, startGeometry.width + dx))
            window.height = Math.max(window.minimumHeight, Math.min(window.maximumHeight, startGeometry.height + dy))
        } else {
            window.x = startGeometry.x + dx
            window.y = startGeometry.y + dy
        }
    }
    onReleased: {
        pending = false
        byHand = false
    }
    onCanceled: {
        pending = false
        byHand = false
    }
}
