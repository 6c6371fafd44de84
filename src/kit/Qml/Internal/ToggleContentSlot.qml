// ToggleContentSlot — internal: puts `item` into `host`, centred, visible while `shown`.
import QtQuick

QtObject {
    id: slot

    required property Item host
    property Item item
    property bool shown

    onItemChanged: {
        const item = slot.item
        if (!item)
            return
        item.parent = host
        item.x = Qt.binding(() => Math.round((slot.host.width - item.width) / 2))
        item.y = Qt.binding(() => Math.round((slot.host.height - item.height) / 2))
        item.visible = Qt.binding(() => slot.shown)
    }
}
