// OverlayInputFilter — a wrapper of exactly one item that lays it out as if the wrapper were not
// there: its implicit size is the item's implicit size plus the item's anchor margins, and the
// item fills it (within those margins).
//
//   OverlayInputFilter {
//       Row { anchors.rightMargin: 20; KitButton { … } }
//   }
//
// Properties:
//   content (default): Item   the wrapped item; a second one is an error
// Give the wrapped item an implicit size (not width/height, which the wrapper decides) and put
// layout attachments (Layout.*) on the wrapper.
import QtQuick

Item {
    id: root

    default property Item content

    implicitWidth: content ? content.implicitWidth + content.anchors.leftMargin + content.anchors.rightMargin : 0
    implicitHeight: content ? content.implicitHeight + content.anchors.topMargin + content.anchors.bottomMargin : 0

    onContentChanged: {
        if (content) {
            content.parent = root
            content.anchors.fill = root
        }
    }
}
