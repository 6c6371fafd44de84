// ButtonKeyboard — internal: what the kit's buttons do for keyboard users, beyond Space.
//
//   Keys.onReturnPressed: (event) => keyboard.activate(event)
//   Keys.onEnterPressed: (event) => keyboard.activate(event)
//   readonly property ButtonKeyboard keyboard: ButtonKeyboard { control: control }
//
// - Enter and Return click the focused button, as Space does (a checkable button flips first).
// - A button that is disabled while it has the focus hands the focus on to the next enabled item
//   of the window's Tab chain once the change has settled, so the keyboard user is not left with
//   no focus at all (Qt would give it to the window). The focus stays visible when it was: it
//   moves as by Tab when the button had it from the keyboard. Nothing moves when the button is
//   enabled again by then (it gets its focus back) or the user has put the focus elsewhere.
import QtQuick
import QtQuick.Templates as T

QtObject {
    id: keyboard

    required property T.AbstractButton control
    // Whether the button's latest focus came from the keyboard; kept after the focus has gone.
    property bool keyboardFocus: false

    function activate(event) {
        if (event.isAutoRepeat || !control.enabled)
            return
        event.accepted = true
        if (control.checkable)
            control.toggle()
        control.clicked()
    }

    function handOff() {
        const window = control.Window.window
        if (!window || control.enabled || control.activeFocus)
            return
        const current = window.activeFocusItem
        if (current && current !== window.contentItem)
            return
        const next = control.nextItemInFocusChain(true)
        if (next && next !== control)
            next.forceActiveFocus(keyboardFocus ? Qt.TabFocusReason : Qt.OtherFocusReason)
    }

    readonly property Connections focusWatch: Connections {
        target: keyboard.control

        function onActiveFocusChanged() {
            if (keyboard.control.activeFocus)
                keyboard.keyboardFocus = keyboard.control.visualFocus
            else if (!keyboard.control.enabled)
                Qt.callLater(keyboard.handOff)
        }
        function onVisualFocusChanged() {
            if (keyboard.control.activeFocus)
                keyboard.keyboardFocus = keyboard.control.visualFocus
        }
    }
}
