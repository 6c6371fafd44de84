// The main view: the window's own title bar along the top, the status bar along the bottom and
// the download panel in the centre. Everything it shows is bound to its data context, the
// MainViewViewModel; while there is none the panel stays empty and quiet.
import QtQuick
import QtQuick.Templates as T
import Korvane.Kit
import Korvane.Client

MainViewBase {
    id: view

    // The data context as the view model (viewModel, typed), and its statistics record: the
    // bindings below are checked against their types, and stay quiet while they are null.
    readonly property MainViewViewModel vm: viewModel
    readonly property DownloadStatistics stats: vm ? vm.Statistics : null

    // The height of the title bar, which the window keeps its toasts below.
    readonly property real titleBarHeight: titleBar.height

    // The view's resource: true exactly when a value equals the parameter. Kept as part of the
    // view; no binding below uses it: each EnumToBooleanBinding applies the same rule itself.
    readonly property EnumToBooleanConverter enumToBooleanConverter: EnumToBooleanConverter {}

    // The panel's content with some room around it, and never narrower than the title bar and
    // status bar need.
    implicitWidth: Math.max(titleBar.implicitWidth, statusBar.implicitWidth,
                            centre.implicitWidth + 2 * 15 * Theme.scaleUnit)
    implicitHeight: titleBar.implicitHeight + centre.implicitHeight + 8 * Theme.scaleUnit + statusBar.implicitHeight

    EnumToBooleanBinding {
        id: downloading
        source: view.vm
        property: "Status"
        parameter: DownloadStatus.Downloading
    }
    EnumToBooleanBinding {
        id: completed
        source: view.vm
        property: "Status"
        parameter: DownloadStatus.Completed
    }

    // The scaling host: the content at its natural size.
    Item {
        id: scalingHost
        anchors.fill: parent

        WindowTitleBar {
            id: titleBar
            objectName: "WindowTitleBar"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            bottomBorderWidth: 1
            padding: 0
            isMaximizeAllowed: false

            // The title bar's resource: keeps the theme toggle off the caption buttons.
            readonly property ComparisonConverter rightContentMarginConverter: view.rightContentMarginConverter

            leftContent: OverlayInputFilter {
                Rectangle {
                    implicitWidth: 16
                    color: "transparent"
                }
            }
            rightContent: OverlayInputFilter {
                Row {
                    readonly property thickness margin:
                        titleBar.rightContentMarginConverter.convert(titleBar.hasCaptionButtons)
                    leftPadding: margin.left
                    topPadding: margin.top
                    rightPadding: margin.right
                    bottomPadding: margin.bottom

                    ThemeToggleButton {
                        objectName: "ThemeToggleButton"
                        toolTipText: "Toggle Theme"
                    }
                }
            }
        }

        OverlayInputFilter {
            id: statusBar
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right

            Border {
                objectName: "StatusBar"
                background: Theme.StatusBarBackgroundBrush
                borderBrush: Theme.StatusBarBorderBrush
                borderThickness: Theme.StatusBarBorderThickness

                // The message, with room around it, and the resize grip in the bottom-right corner
                // while the window may be resized; one pixel of the bar's height stays below.
                Item {
                    id: statusRow
                    readonly property real gripWidth: grip.visible ? grip.implicitWidth : 0
                    // The download's own message (a real download's: where the file went, why it
                    // failed), elided to the bar's width: a long path does not widen the window.
                    readonly property bool hasMessage: view.vm !== null && view.vm.Message !== ""
                    implicitWidth: (hasMessage ? 0 : statusMessage.implicitWidth) + 5 * Theme.scaleUnit + gripWidth
                    implicitHeight: Math.max(statusMessage.implicitHeight + Theme.scaleUnit,
                                             grip.visible ? grip.implicitHeight : 0) + 1

                    Text {
                        id: statusMessage
                        objectName: "StatusMessage"
                        x: 2.5 * Theme.scaleUnit
                        y: (statusRow.height - 1 - height) / 2
                        width: statusRow.width - 5 * Theme.scaleUnit - statusRow.gripWidth
                        text: statusRow.hasMessage ? view.vm.Message : "StatusMessage"
                        // A server's words and a feed's URL among it: never markup.
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideMiddle
                        color: folderLink.visible ? Theme.accentText : Theme.StatusBarForegroundBrush
                        font.underline: folderLink.visible
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    // Once a file is saved, the message naming it is a link to its folder, opened
                    // in the desktop's file manager: a click, or Space, Enter or Return once Tab
                    // has reached it. It lies over the message's drawn text, which stays plain
                    // text in the link's colour.
                    T.AbstractButton {
                        id: folderLink
                        objectName: "OpenFolderLink"
                        x: statusMessage.x
                        y: statusMessage.y
                        width: Math.min(statusMessage.implicitWidth, statusMessage.width)
                        height: statusMessage.height
                        visible: view.vm !== null && view.vm.SavedFolder !== ""
                        // Qt.StrongFocus, a button's own, is not written out: any name looked up
                        // in the Qt namespace before the first frame makes the interpreter index
                        // all of the namespace's enums first (6 M instructions at start-up).
                        hoverEnabled: true
                        Accessible.role: Accessible.Link
                        Accessible.name: visible ? "Open folder " + view.vm.SavedFolder : ""
                        onClicked: if (view.vm) view.vm.OpenFolderCommand.Execute()
                        Keys.onReturnPressed: (event) => { if (!event.isAutoRepeat) clicked() }
                        Keys.onEnterPressed: (event) => { if (!event.isAutoRepeat) clicked() }

                        HoverHandler {
                            // Qt.PointingHandCursor, by its value (as the note above says).
                            readonly property int pointingHandCursor: 13
                            cursorShape: pointingHandCursor
                        }
                        background: Rectangle {
                            objectName: "focusRing"
                            // As close as the bar's height allows above and below; more room
                            // at the ends.
                            anchors.fill: parent
                            anchors.topMargin: -Theme.focusRingWidth
                            anchors.bottomMargin: -Theme.focusRingWidth
                            anchors.leftMargin: -2 * Theme.focusRingWidth
                            anchors.rightMargin: -2 * Theme.focusRingWidth
                            radius: Theme.focusRingWidth
                            color: "transparent"
                            border.width: Theme.focusRingWidth
                            border.color: Theme.focusRing
                            visible: folderLink.visualFocus
                        }
                    }
                    ResizeGrip {
                        id: grip
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 1
                    }
                }
            }
        }

        OverlayInputFilter {
            id: centre
            anchors.top: titleBar.bottom
            anchors.bottom: statusBar.top
            anchors.left: parent.left
            anchors.right: parent.right

            Rectangle {
                implicitWidth: panel.width
                implicitHeight: panel.implicitHeight
                color: "transparent"

                // Centred, as wide as its widest row and at least 550; the figures, the bar and
                // the command bar take the whole width, the logo and the header sit in the middle.
                Column {
                    id: panel
                    anchors.centerIn: parent
                    width: Math.max(550, logoRow.implicitWidth, header.implicitWidth, figures.implicitWidth,
                                    bar.implicitWidth, commandBar.implicitWidth)
                    spacing: 10

                    // Logo row: the maker's logo as it is, in both variants.
                    Item {
                        id: logoRow
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: logo.width + 2 * 30
                        implicitHeight: logo.height + 2 * 30

                        Image {
                            id: logo
                            objectName: "Logo"
                            x: 30
                            y: 30
                            width: 150
                            height: 150
                            sourceSize: Qt.size(150, 150)
                            source: "/Assets/orvani.png"
                            // Decoded at the size it is drawn (sourceSize is in logical pixels):
                            // no mipmaps, as in DynamicImage.
                            smooth: true
                        }
                    }

                    // Header: "Korvane <version> Upgade"; 20 pixels, and a quarter larger than the
                    // figures where the application font is large.
                    SelectableTextBlock {
                        id: header
                        objectName: "HeaderTextBlock"
                        anchors.horizontalCenter: parent.horizontalCenter
                        font.pixelSize: Math.max(20, Math.round(1.25 * TextLine.pixelSize(speedText.font)))
                        font.weight: Font.Bold
                        text: "Korvane "
                              + (view.stats ? StringFormat.format("{0}", view.stats.Version) : "")
                              + " Upgade"
                    }

                    // Figures row: four texts over one another, each at its own end, on one baseline
                    // (the full-width colons come from a font with a taller line). Wide enough for
                    // the centred amount to keep clear of both ends, whichever of its two texts the
                    // right end shows, also in a large application font.
                    Item {
                        id: figures
                        readonly property real textBaseline: Math.max(speedText.lineAscent, amountText.lineAscent,
                                                                  remainingTimeText.lineAscent, statusText.lineAscent)
                        readonly property real endWidth: Math.max(speedText.implicitWidth,
                                                                  remainingTimeText.implicitWidth,
                                                                  statusText.implicitWidth)
                        width: parent.width
                        implicitWidth: amountText.implicitWidth + 2 * (endWidth + 2 * Theme.scaleUnit)
                        implicitHeight: Math.max(speedText.implicitHeight, amountText.implicitHeight,
                                                 remainingTimeText.implicitHeight, statusText.implicitHeight)

                        SelectableTextBlock {
                            id: speedText
                            alignedBaseline: figures.textBaseline
                            objectName: "SpeedTextBlock"
                            anchors.left: parent.left
                            text: view.stats ? StringFormat.format("Speed：{0:F2} MB/s", view.stats.Speed) : ""
                        }
                        SelectableTextBlock {
                            id: amountText
                            alignedBaseline: figures.textBaseline
                            objectName: "AmountTextBlock"
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: "Downloaded： "
                                  + (view.stats ? StringFormat.format("{0:F2}", view.stats.BytesReceivedInMB) : "")
                                  + " / "
                                  + (view.stats ? StringFormat.format("{0:F2}", view.stats.TotalBytesToReceiveInMB)
                                                : "")
                                  + " MB"
                        }
                        SelectableTextBlock {
                            id: remainingTimeText
                            alignedBaseline: figures.textBaseline
                            objectName: "RemainingTimeTextBlock"
                            anchors.right: parent.right
                            visible: downloading.value
                            // Minutes and seconds; hours before them once there are any.
                            text: view.stats ? StringFormat.format(Math.abs(view.stats.Remaining.ticks) >= 36000000000
                                                                   ? "Left：{0:H\\:mm\\:ss}" : "Left：{0:mm\\:ss}",
                                                                   view.stats.Remaining)
                                             : ""
                        }
                        SelectableTextBlock {
                            id: statusText
                            alignedBaseline: figures.textBaseline
                            objectName: "StatusTextBlock"
                            anchors.right: parent.right
                            visible: !remainingTimeText.visible
                            text: EnumConverter.propertyDescription(view.vm, "Status").value
                        }
                    }

                    KitProgressBar {
                        id: bar
                        objectName: "Bar"
                        width: parent.width
                        value: view.stats ? view.stats.ProgressPercentage : 0
                        showProgressText: true
                        classes: completed.value ? ["success"] : []
                    }

                    // Command bar.
                    Border {
                        id: commandBar
                        width: parent.width
                        borderThickness: 1
                        padding: 10
                        background: Theme.Container1BackgroundBrush

                        Item {
                            implicitWidth: commands.implicitWidth
                            implicitHeight: commands.implicitHeight

                            Row {
                                id: commands
                                anchors.horizontalCenter: parent.horizontalCenter
                                spacing: 10

                                KitButton {
                                    objectName: "StopButton"
                                    classes: ["theme-subtle", "danger"]
                                    toolTipText: "Stop"
                                    command: view.vm ? view.vm.StopCommand : null

                                    DynamicImage {
                                        width: 24
                                        height: 24
                                        source: "/Assets/Images/stop.png"
                                    }
                                }
                                KitToggleButton {
                                    objectName: "StartButton"
                                    checked: downloading.value
                                    toolTipText: checked ? "Pause" : "Download"
                                    command: view.vm ? view.vm.StartCommand : null
                                    onContent: DynamicImage {
                                        width: 24
                                        height: 24
                                        source: "/Assets/Images/pause.png"
                                    }
                                    offContent: DynamicImage {
                                        width: 24
                                        height: 24
                                        source: "/Assets/Images/start.png"
                                    }
                                }
                                KitButton {
                                    objectName: "RestartButton"
                                    classes: ["theme-subtle", "accent"]
                                    toolTipText: "Resume"
                                    command: view.vm ? view.vm.RestartCommand : null

                                    DynamicImage {
                                        width: 24
                                        height: 24
                                        source: "/Assets/Images/refresh.png"
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
