// KitToggleButton — a two-state icon button: no knob or track, just its content for the state.
//
//   KitToggleButton {
//       checked: viewModel.Status === DownloadStatus.Downloading   // the binding survives clicks
//       toolTipText: checked ? "Pause" : "Download"
//       command: viewModel.StartCommand
//       onContent: DynamicImage { width: 24; height: 24; source: "/Assets/Images/pause.png" }
//       offContent: DynamicImage { width: 24; height: 24; source: "/Assets/Images/start.png" }
//   }
//
// Properties (besides those of T.Button: checked, enabled, down, hovered, …):
//   onContent: Item         shown (centred) while checked
//   offContent: Item        shown (centred) while not checked
//   classes: list<string>   as KitButton; the look is always the subtle one, "accent",
//                           "danger" or "success" tint it
//   toolTipText: string     shown in a KitToolTip while the pointer rests on the enabled button
//   command: RelayCommand   run on each click, after the flip; the button is enabled exactly
//                           while the command can execute (always, without a command)
//   foregroundColor: color  (read-only) the text/glyph colour for the current state
// A click flips `checked` and emits clicked(); a binding on `checked` stays in place and sets
// the state again when its value changes. Keyboard focus draws a focus ring; Space, Enter and
// Return click; a button disabled while focused hands the focus on (see ButtonKeyboard).
// Accessible (through Kit::InstallAccessibility): a checkable Button named by toolTipText,
// disabled while disabled; "Press" flips and clicks an enabled button.
import QtQuick
import Korvane.Kit

ButtonBase {
    id: control

    property Item onContent
    property Item offContent

    checkable: true
    chrome.subtle: true

    Accessible.role: Accessible.Button
    Accessible.name: toolTipText

    contentItem: Item {
        id: host
        implicitWidth: Math.max(control.onContent ? control.onContent.width : 0,
                                control.offContent ? control.offContent.width : 0)
        implicitHeight: Math.max(control.onContent ? control.onContent.height : 0,
                                 control.offContent ? control.offContent.height : 0)
        opacity: control.enabled ? 1 : 0.4

        ToggleContentSlot { host: host; item: control.onContent; shown: control.checked }
        ToggleContentSlot { host: host; item: control.offContent; shown: !control.checked }
    }
}
