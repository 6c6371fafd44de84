// The program's window: its title, icon and place on the screen, the main view as its content
// and, over it, the toasts of the window's notification manager.
import QtQuick
import Korvane.Kit
import Korvane.Client

MainWindowBase {
    id: window

    title: "Korvane.Client"
    iconSource: "/Assets/logo.ico"
    startupLocation: KitWindow.CenterScreen
    color: Theme.windowBackground

    MainView {
        id: mainView
        objectName: "MainView"
        anchors.fill: parent
        dataContext: window.dataContext
    }

    // Toasts at the top right, below the title bar: its caption buttons and theme toggle stay
    // within reach.
    NotificationHost {
        anchors.fill: parent
        anchors.topMargin: mainView.titleBarHeight
        z: 100
        manager: window.notificationManager
    }
}
