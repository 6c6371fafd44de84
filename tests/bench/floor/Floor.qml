import QtQuick
import QtQuick.Controls.Basic

// The least a Qt Quick window with controls costs: one button and one progress bar.
Window {
    width: 640
    height: 480
    title: "Floor"

    Column {
        anchors.centerIn: parent
        spacing: 10

        ProgressBar {
            value: 0.25
        }

        Button {
            text: "Start"
        }
    }
}
