// ToggleContentSlot — internal: puts `item` into `host`, centred, visible while `shown`.
import QtQuick

QtObject {
    id: slot

    required property Item host
    property Item item
    property bool shown

    readonly property Binding parentBinding: Binding {
        target: slot.item
        when: slot.item !== null
        property: "parent"
        value: slot.host
    }
    readonly property Binding xBinding: Binding {
        target: slot.item
        when: slot.item !== null
        property: "x"
        value: slot.item ? Math.round((slot.host.width - slot.item.width) / 2) : 0
    }
    readonly property Binding yBinding: Binding {
        target: slot.item
        when: slot.item !== null
        property: "y"
        value: slot.item ? Math.round((slot.host.height - slot.item.height) / 2) : 0
    }
    readonly property Binding visibleBinding: Binding {
        target: slot.item
        when: slot.item !== null
        property: "visible"
        value: slot.shown
    }
}
