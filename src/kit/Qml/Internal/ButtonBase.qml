// ButtonBase — internal: what KitButton and KitToggleButton share; each adds its content.
//
// Properties:
//   classes: list<string>   the look, as KitButton lists it
//   toolTipText: string     shown in a KitToolTip while the pointer rests on the enabled button
//   command: RelayCommand   run on each click; the button is enabled exactly while the command
//                           can execute (always, without a command)
//   foregroundColor: color  (read-only) the colour to draw text and glyphs in
//   chrome: ButtonChrome    (read-only) the background; a derived button may set its size or
//                           `subtle`
// Padding 8 on every side; Space, Enter and Return click (see ButtonKeyboard).
// A T.Button rather than a T.AbstractButton, so that KitButton keeps the button's palette; a
// checkable one is a toggle.
import QtQuick
import QtQuick.Templates as T
import Korvane.Kit

T.Button {
    id: control

    property list<string> classes
    property string toolTipText
    property RelayCommand command
    readonly property color foregroundColor: chrome.foreground
    readonly property ButtonChrome chrome: ButtonChrome {
        control: control
        classes: control.classes
    }

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // The application's font (the embedded families), not the platform's button font: without a
    // Controls style Qt Quick takes a control's font from the platform theme, which on Windows
    // names a system family. The tool tip inherits it.
    font: Qt.application.font
    padding: 8
    hoverEnabled: true
    enabled: command ? command.canExecute : true
    background: chrome

    onClicked: if (command) command.Execute()
    Keys.onReturnPressed: (event) => keyboard.activate(event)
    Keys.onEnterPressed: (event) => keyboard.activate(event)

    readonly property ButtonKeyboard keyboard: ButtonKeyboard { control: control }

    // The KitToolTip, made the first time the pointer rests on the button (most buttons never see
    // it, and it is a popup of its own); null until then. The button sets it.
    property T.ToolTip toolTip: null

    // A disabled button offers none, as desktop toolkits do.
    readonly property bool showsToolTip: hovered && enabled && toolTipText !== ""

    onShowsToolTipChanged: makeToolTip()
    function makeToolTip() {
        if (!showsToolTip || toolTip !== null)
            return
        toolTip = Qt.createComponent("../Controls/KitToolTip.qml").createObject(control, {
            text: Qt.binding(() => control.toolTipText),
            visible: Qt.binding(() => control.showsToolTip)
        })
    }
}
