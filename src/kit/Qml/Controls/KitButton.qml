// KitButton — the kit's push button.
//
//   KitButton {
//       classes: ["theme-subtle", "danger"]
//       toolTipText: "Stop"
//       command: viewModel.StopCommand
//       DynamicImage { width: 24; height: 24; source: "/Assets/Images/stop.png" }
//   }
//
// Properties (besides those of T.Button: text, enabled, down, hovered, visualFocus, …):
//   classes: list<string>   the look:
//       "theme-subtle"      no fill at rest; a light fill shows on hover and press
//       "accent", "danger", "success"
//                           with "theme-subtle": the hover/press fill and the text take that
//                           colour family; without it: a filled button in that colour
//       "caption"           a window caption button (square, subtle); with "danger" it turns
//                           red under the pointer, as a close button does
//       (none)              a plain bordered button
//   toolTipText: string     shown in a KitToolTip while the pointer rests on the enabled button
//   command: RelayCommand   run on each click; the button is enabled exactly while the command
//                           can execute (always, without a command)
//   foregroundColor: color  (read-only) the colour the button draws its text in; content of
//                           its own (a label, a vector glyph) can bind to it
//   content (default)       items declared inside the button; shown centred, before the text
// Disabled: disabled fill and text, content at reduced opacity. Keyboard focus (Tab) draws a
// focus ring; Space, Enter and Return click; a button disabled while focused hands the focus on
// to the next enabled item of the Tab chain (see ButtonKeyboard). Accessible (through
// Kit::InstallAccessibility): role Button, name = text, or toolTipText when there is no text;
// disabled while disabled; "Press" clicks an enabled button.
import QtQuick
import Korvane.Kit

ButtonBase {
    id: control

    default property alias content: contentRow.data

    readonly property bool iconOnly: text === ""

    leftPadding: iconOnly ? 8 : 14
    rightPadding: iconOnly ? 8 : 14
    topPadding: iconOnly ? 8 : 6
    bottomPadding: iconOnly ? 8 : 6
    chrome.implicitWidth: iconOnly ? 32 : 72

    Accessible.name: text !== "" ? text : toolTipText

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: contentRow.children.length > 0 && !control.iconOnly ? 6 : 0

            Row {
                id: contentRow
                anchors.verticalCenter: parent.verticalCenter
                opacity: control.enabled ? 1 : 0.4
            }

            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: !control.iconOnly
                text: control.text
                font: control.font
                color: control.foregroundColor
                elide: Text.ElideRight
            }
        }
    }
}
