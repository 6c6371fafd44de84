// TitleBarSlot — internal: holds one content item of WindowTitleBar at its implicit width, centred
// on the slot's height at its implicit height (the whole height when it has none).
import QtQuick

Item {
    id: slot

    property Item content

    width: content ? content.implicitWidth : 0
    height: parent ? parent.height : 0

    onContentChanged: {
        const item = content
        if (!item)
            return
        item.parent = slot
        item.width = Qt.binding(() => slot.width)
        item.height = Qt.binding(() => item.implicitHeight > 0 ? Math.min(item.implicitHeight, slot.height) : slot.height)
        item.y = Qt.binding(() => Math.round((slot.height - item.height) / 2))
    }
}
