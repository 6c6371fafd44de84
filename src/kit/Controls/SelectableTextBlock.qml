// SelectableTextBlock — read-only text the user can select with the pointer and copy (Ctrl+C).
//
//   SelectableTextBlock { text: "Korvane 11.2.6 Upgade"; font.pixelSize: 20; font.bold: true }
//
// Plain text in the theme's foreground, selection in the accent colour. It is not in the Tab
// chain. Screen readers read it as static text named by its text (set Accessible.name to say
// something else).
import QtQuick
import Korvane.Kit

TextEdit {
    id: control

    readOnly: true
    selectByMouse: true
    activeFocusOnTab: false
    textFormat: TextEdit.PlainText
    color: Theme.foreground
    selectionColor: Theme.accent
    selectedTextColor: Theme.accentForeground

    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
