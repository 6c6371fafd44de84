// Border — a box around one item: a background, an edge of its own width on each side, and
// padding inside the edge. The item fills what is left; the box's implicit size is the item's
// implicit size plus edges and padding.
//
//   Border {
//       background: Theme.StatusBarBackgroundBrush
//       borderBrush: Theme.StatusBarBorderBrush
//       borderThickness: Theme.StatusBarBorderThickness
//       padding: 10
//       Text { text: "Ready" }
//   }
//
// Properties:
//   background: color         fills the whole box; transparent by default
//   borderBrush: color        the edges' colour; transparent by default (the edges only take space)
//   borderThickness: var      a number for every side, or a `thickness` (left, top, right, bottom)
//   padding: var              the same, between the edges and the item
//   content (default): Item   the item inside
import QtQuick

Item {
    id: root

    property color background: "transparent"
    property color borderBrush: "transparent"
    property var borderThickness: 0
    property var padding: 0
    default property Item content

    function side(value, name) {
        return typeof value === "number" ? value : value ? value[name] : 0
    }
    readonly property real edgeLeft: side(borderThickness, "left")
    readonly property real edgeTop: side(borderThickness, "top")
    readonly property real edgeRight: side(borderThickness, "right")
    readonly property real edgeBottom: side(borderThickness, "bottom")
    readonly property real insetLeft: edgeLeft + side(padding, "left")
    readonly property real insetTop: edgeTop + side(padding, "top")
    readonly property real insetRight: edgeRight + side(padding, "right")
    readonly property real insetBottom: edgeBottom + side(padding, "bottom")

    implicitWidth: insetLeft + insetRight + (content ? content.implicitWidth : 0)
    implicitHeight: insetTop + insetBottom + (content ? content.implicitHeight : 0)

    onContentChanged: {
        if (content) {
            content.parent = host
            content.anchors.fill = host
        }
    }

    Rectangle {
        anchors.fill: parent
        color: root.background
    }
    Rectangle {
        width: parent.width
        height: root.edgeTop
        visible: height > 0
        color: root.borderBrush
    }
    Rectangle {
        y: parent.height - height
        width: parent.width
        height: root.edgeBottom
        visible: height > 0
        color: root.borderBrush
    }
    Rectangle {
        width: root.edgeLeft
        height: parent.height
        visible: width > 0
        color: root.borderBrush
    }
    Rectangle {
        x: parent.width - width
        width: root.edgeRight
        height: parent.height
        visible: width > 0
        color: root.borderBrush
    }

    Item {
        id: host
        x: root.insetLeft
        y: root.insetTop
        width: Math.max(0, root.width - root.insetLeft - root.insetRight)
        height: Math.max(0, root.height - root.insetTop - root.insetBottom)
    }
}
