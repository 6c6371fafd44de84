// KitProgressBar — a rounded track with a fill, and optionally its percentage beside it.
//
//   KitProgressBar {
//       value: viewModel.Statistics.ProgressPercentage
//       showProgressText: true
//       classes: completed ? ["success"] : []
//   }
//
// Properties (besides those of T.ProgressBar: value, from, to, position, …):
//   to                      100 by default (the range is 0–100)
//   classes: list<string>   "success": the fill takes the theme's success colour; otherwise
//                           the accent colour
//   showProgressText: bool  shows the percentage right of the track, "{0:0}%": the position in
//                           the range as a whole percentage (half rounds up), e.g. "33%"
//   progressText: string    (read-only) that text, for the value being shown
//   displayedValue: real    (read-only) the value drawn: it follows `value` over 0.3 s with a
//                           cubic ease-in-out, so bar and text move smoothly
// The fill colour changes over 0.3 s (linear), also when the theme variant changes.
// Accessible: role ProgressBar, named by the percentage of `value`.
import QtQuick
import QtQuick.Templates as T
import Korvane.Kit

T.ProgressBar {
    id: control

    property list<string> classes
    property bool showProgressText: false
    readonly property bool success: classes.indexOf("success") >= 0

    property real displayedValue: value
    Behavior on displayedValue {
        NumberAnimation { duration: 300; easing.type: Easing.InOutCubic }
    }
    readonly property real displayedPosition: to > from
        ? Math.max(0, Math.min(1, (displayedValue - from) / (to - from))) : 0
    // In the locale's digits, like the figures beside the bar.
    readonly property string progressText: StringFormat.format("{0:0}%", displayedPosition * 100)

    // The application's font, not the platform theme's (see ButtonBase).
    font: Qt.application.font
    to: 100
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    Accessible.name: StringFormat.format("{0:0}%", position * 100)

    contentItem: Item {
        implicitWidth: 200
        implicitHeight: Math.max(track.height, label.implicitHeight)

        Rectangle {
            id: track
            objectName: "track"
            anchors.left: parent.left
            anchors.right: label.visible ? label.left : parent.right
            anchors.rightMargin: label.visible ? 10 : 0
            anchors.verticalCenter: parent.verticalCenter
            height: 8
            radius: height / 2
            color: Theme.progressTrack
            opacity: control.enabled ? 1 : 0.6

            Rectangle {
                id: fill
                objectName: "fill"
                width: track.width * control.displayedPosition
                height: track.height
                radius: Math.min(track.radius, width / 2)
                visible: width > 0
                color: control.success ? Theme.success : Theme.accent
                Behavior on color {
                    ColorAnimation { duration: 300 }
                }
            }
        }

        Text {
            id: label
            objectName: "progressText"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: control.showProgressText
            // Wide enough for "100%", so the track keeps its length as the number grows.
            width: Math.ceil(widest.advanceWidth)
            horizontalAlignment: Text.AlignRight
            text: control.progressText
            font: control.font
            color: control.enabled ? Theme.foreground : Theme.disabledForeground

            TextMetrics {
                id: widest
                font: label.font
                text: StringFormat.format("{0:0}%", 100)
            }
        }
    }
}
