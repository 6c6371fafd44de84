// ThemeToggleButton — switches the application between its light and dark theme variants.
//
//   ThemeToggleButton { toolTipText: "Toggle Theme" }
//
// A click requests Light from the application object (Application.requestedThemeVariant) when
// the variant in effect is Dark, and Dark otherwise (Theme.toggleVariant); without an
// application object it does nothing. It shows a sun in the light variant and a moon in the
// dark one, drawn as vector paths in Theme.foreground, and turns from one to the other when the
// variant changes.
// The look is that of a button in a title bar: subtle (no fill at rest), 32 × 32.
// Other properties as KitButton (classes, toolTipText — also its accessible name, …).
import QtQuick
import Korvane.Kit

KitButton {
    id: control

    // The variant in effect: the application's, or the system's while there is no application
    // object (a window built on its own).
    readonly property bool isDark: Theme.isDark

    implicitWidth: 32
    implicitHeight: 32
    padding: 0
    classes: ["theme-subtle"]

    onClicked: Theme.toggleVariant()

    Item {
        width: 18
        height: 18

        // Drawn on a 24-unit grid at 18 px: vector paths stay sharp at any scale.
        Item {
            objectName: "sunGlyph"
            anchors.fill: parent
            opacity: control.isDark ? 0 : 1
            rotation: control.isDark ? -90 : 0

            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on rotation { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

            VectorGlyph {
                anchors.fill: parent
                viewSize: Qt.size(24, 24)
                strokeColor: control.foregroundColor
                strokeWidth: 2
                capStyle: VectorGlyph.RoundCap
                path: "M 12 7.5 A 4.5 4.5 0 1 1 11.99 7.5 Z"
                    + " M 12 1.5 L 12 3.5 M 12 20.5 L 12 22.5 M 1.5 12 L 3.5 12 M 20.5 12 L 22.5 12"
                    + " M 4.58 4.58 L 6 6 M 18 18 L 19.42 19.42 M 4.58 19.42 L 6 18 M 18 6 L 19.42 4.58"
            }
        }

        Item {
            objectName: "moonGlyph"
            anchors.fill: parent
            opacity: control.isDark ? 1 : 0
            rotation: control.isDark ? 0 : 90

            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
            Behavior on rotation { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }

            VectorGlyph {
                anchors.fill: parent
                viewSize: Qt.size(24, 24)
                strokeColor: control.foregroundColor
                strokeWidth: 2
                joinStyle: VectorGlyph.RoundJoin
                capStyle: VectorGlyph.RoundCap
                path: "M 11.62 3.41 A 8.6 8.6 0 1 0 20.59 12.38 A 6.6 6.6 0 0 1 11.62 3.41 Z"
            }
        }
    }
}
