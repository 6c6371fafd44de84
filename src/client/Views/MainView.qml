import QtQuick
import Korvane.Client

MainViewBase {
    id: view

    implicitWidth: 640
    implicitHeight: 480
}
