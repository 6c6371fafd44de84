// SelectableTextBlock — read-only text the user can select with the pointer and copy (Ctrl+C).
//
//   SelectableTextBlock { text: "Korvane 11.2.6 Upgade"; font.pixelSize: 20; font.bold: true }
//
// One line of plain text in the theme's foreground, selection in the accent colour. It is not in
// the Tab chain. Screen readers read it as static text named by its text (set Accessible.name to say
// something else).
//
// Texts side by side share a baseline when each gets the largest `lineAscent` of them as its
// `alignedBaseline` (a line that takes glyphs from a taller fallback family is laid out lower):
//   lineAscent: real         (read-only) top of the first line to its baseline, as laid out
//   alignedBaseline: real    where the baseline should sit, from the top; the text moves down
//                            to it (0: where it falls)
import QtQuick
import Korvane.Kit

TextInput {
    id: control

    readonly property real lineAscent: TextLine.ascent(text, font)
    property real alignedBaseline: 0

    readOnly: true
    // Scrolling would also pin the baseline to the primary family's, whatever the line holds, and
    // the texts of a row would no longer line up by their laid-out lines.
    autoScroll: false
    selectByMouse: true
    activeFocusOnTab: false
    color: Theme.foreground
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentForeground
    topPadding: Math.max(0, alignedBaseline - lineAscent)

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
