// CaptionButton — internal: one of WindowTitleBar's caption buttons, with its vector glyph.
//
//   kind: "minimize", "maximize", "restore" or "close"
// Square, as tall as the bar; a subtle fill under the pointer, the caption-close red for
// "close". Not in the Tab chain, as caption buttons are not; named for screen readers after
// its tool tip ("Minimize", "Maximize", "Restore Down", "Close").
import QtQuick
import Korvane.Kit

KitButton {
    id: control

    property string kind: "minimize"

    implicitWidth: 46
    implicitHeight: 40
    padding: 0
    // Qt.NoFocus, by its value: the property's type is unknown to the QML compiler, so the binding
    // is interpreted, and the interpreter's first look-up of a name in the Qt namespace indexes
    // all of its enums (about 6 million instructions, a few per cent of the start-up).
    readonly property int noFocus: 0
    focusPolicy: noFocus
    classes: kind === "close" ? ["caption", "danger"] : ["caption"]
    toolTipText: kind === "close" ? "Close"
               : kind === "maximize" ? "Maximize"
               : kind === "restore" ? "Restore Down" : "Minimize"

    // A 10 × 10 glyph of one-pixel strokes, on whole pixels so that it stays sharp. It fades a
    // little while the window is inactive, as desktops show it.
    VectorGlyph {
        width: 10
        height: 10
        opacity: control.Window.active || control.hovered ? 1 : 0.6
        strokeColor: control.foregroundColor
        strokeWidth: 1
        capStyle: VectorGlyph.FlatCap
        joinStyle: VectorGlyph.MiterJoin
        path: {
            switch (control.kind) {
            case "close": return "M 0.5 0.5 L 9.5 9.5 M 9.5 0.5 L 0.5 9.5"
            case "maximize": return "M 0.5 0.5 L 9.5 0.5 L 9.5 9.5 L 0.5 9.5 Z"
            case "restore": return "M 0.5 2.5 L 7.5 2.5 L 7.5 9.5 L 0.5 9.5 Z M 2.5 2.5 L 2.5 0.5 L 9.5 0.5 L 9.5 7.5 L 7.5 7.5"
            }
            return "M 0 5.5 L 10 5.5"
        }
    }
}
