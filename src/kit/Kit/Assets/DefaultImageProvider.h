#pragma once

#include <QColor>
#include <QQuickImageProvider>
#include <QUrl>

namespace Korvane::Kit {

// The image provider behind the kit's dynamic images. It serves
//
//   image://adaptive/<variant>/<background>/<asset path without its leading slash>
//
// where <variant> is "light" or "dark", the theme variant in effect for the image, and
// <background> the theme's background colour as six hex digits "rrggbb"; for example
// image://adaptive/dark/1f1f23/Assets/Images/stop.png. The asset path is resolved against the
// base URI. Depending on the colour-adaptation mode the bitmap is adapted to the background (see
// Adapt) or returned as stored. The variant and background are part of the URL so that Qt's image
// cache keeps each form apart.
//
// The settings are process-wide, like the toolkit's, and are meant to be set once at start-up.
class DefaultImageProvider final : public QQuickImageProvider
{
public:
    static constexpr QStringView Id = u"adaptive";

    enum class ColorAdaptationMode {
        Never = 0,
        DarkVariantOnly = 1, // adapt only when the variant in effect is dark
        Always = 2,
    };

    DefaultImageProvider();

    // Where relative image paths are resolved; unset until the program sets it.
    static void SetBaseUri(const QUrl &baseUri);
    [[nodiscard]] static QUrl BaseUri();

    static void SetColorAdaptationMode(ColorAdaptationMode mode);
    [[nodiscard]] static ColorAdaptationMode GetColorAdaptationMode();

    // Whether `mode` adapts images shown in the given variant.
    [[nodiscard]] static bool Adapts(ColorAdaptationMode mode, bool darkVariant);

    // The image adapted to `background`: every pixel keeps its hue, saturation and alpha, and its
    // lightness is mapped so that it keeps its contrast against the new ground. The stored images
    // are drawn for a light ground (white, lightness 1), so the mapping sends lightness 1 to the
    // background's lightness Lb and lightness 0, the strongest contrast, to the far end:
    //   dark background (Lb < 0.5):  L' = 1 - L * (1 - Lb)   black becomes white
    //   light background:            L' = L * Lb             nothing changes against white
    // Fully transparent pixels are kept as they are.
    [[nodiscard]] static QImage Adapt(const QImage &image, const QColor &background);

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    // What Qt Quick asks for: the image above as a texture of its own (see OwnTextureFactory).
    QQuickTextureFactory *requestTexture(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace Korvane::Kit
