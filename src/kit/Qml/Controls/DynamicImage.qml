// DynamicImage — an image of the program's assets drawn for the theme variant in effect.
//
//   DynamicImage { width: 24; height: 24; source: "/Assets/Images/stop.png" }
//
// The bitmap comes from the image provider "adaptive", which adapts it to the variant and the
// window background. The URL it asks for is
//   image://adaptive/<variant>/<background>/<source without its leading "/">
// with <variant> "light" or "dark" (the application's variant in effect) and <background> the
// theme's window background as "rrggbb". The URL changes with the variant, so the image is
// redrawn when the variant changes, and the image cache keeps both forms.
//
// Properties:
//   source: string          an asset path under the asset root, such as "/Assets/Images/x.png"
//   imageUrl: url           (read-only) the provider URL above; empty without a source
//   status                  (read-only) the Image status
//   fillMode                as Image; PreserveAspectFit by default
// The bitmap is requested at the item's size times the screen's device pixel ratio, so it is
// crisp at any display scale. Default size 24 × 24.
import QtQuick
import Korvane.Kit

Item {
    id: root

    property string source
    readonly property url imageUrl: source === "" ? ""
        : "image://adaptive/" + Theme.variantName + "/" + Theme.backgroundKey + "/" + (source.startsWith("/") ? source.substring(1) : source)
    readonly property alias status: image.status
    property alias fillMode: image.fillMode

    implicitWidth: 24
    implicitHeight: 24

    Image {
        id: image
        anchors.fill: parent
        source: root.imageUrl
        // In logical pixels: Image asks the provider for this size times the device pixel ratio.
        sourceSize: root.width > 0 && root.height > 0 ? Qt.size(Math.ceil(root.width), Math.ceil(root.height)) : undefined
        fillMode: Image.PreserveAspectFit
        // Decoded at the size it is drawn: no mipmaps. They would never be sampled, and making
        // them costs a software GL driver (llvmpipe) a pass per image and four compilations.
        smooth: true
    }
}
