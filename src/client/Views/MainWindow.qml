import QtQuick
import Korvane.Kit
import Korvane.Client

MainWindowBase {
    id: window

    title: "Korvane.Client"
    iconSource: "/Assets/logo.ico"
    startupLocation: KitWindow.CenterScreen

    MainView {
        objectName: "MainView"
        anchors.fill: parent
        dataContext: window.dataContext
    }
}
