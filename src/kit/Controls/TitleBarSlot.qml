// TitleBarSlot — internal: holds one content item of WindowTitleBar at its implicit width, centred
// on the slot's height at its implicit height (the whole height when it has none).
import QtQuick

Item {
    id: slot

    property Item content

    width: content ? content.implicitWidth : 0
    height: parent ? parent.height : 0

    Binding {
        target: slot.content
        when: slot.content !== null
        property: "parent"
        value: slot
    }
    Binding {
        target: slot.content
        when: slot.content !== null
        property: "width"
        value: slot.width
    }
    Binding {
        target: slot.content
        when: slot.content !== null
        property: "height"
        value: slot.content && slot.content.implicitHeight > 0 ? Math.min(slot.content.implicitHeight, slot.height) : slot.height
    }
    Binding {
        target: slot.content
        when: slot.content !== null
        property: "y"
        value: slot.content ? Math.round((slot.height - slot.content.height) / 2) : 0
    }
}
