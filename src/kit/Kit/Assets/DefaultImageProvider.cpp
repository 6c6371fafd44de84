/*
 * Serves the adaptive image URLs. requestImage splits the id into variant, background and asset
 * path, then loads the asset through AssetLoader relative to the process-wide base URI. When the
 * colour-adaptation mode calls for it, each pixel's lightness is remapped against the background,
 * and requestTexture wraps the result for Qt Quick. The base URI and the mode are process-wide
 * statics, the first behind a mutex and the second atomic, because requests may run on Qt Quick's
 * loading thread while the program sets them.
 */
#include "DefaultImageProvider.h"

#include "AssetLoader.h"
#include "OwnTextureFactory.h"

#include <QHash>
#include <QMutex>

#include <atomic>
#include <optional>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// Images may be requested from Qt Quick's loading thread.
QMutex s_baseUriMutex;
QUrl s_baseUri;
// Starts as Never, so until SetColorAdaptationMode is called, images are served as stored.
std::atomic<DefaultImageProvider::ColorAdaptationMode> s_mode = DefaultImageProvider::ColorAdaptationMode::Never;

// Maps one pixel's HSL lightness as Adapt describes, passing hue, saturation and alpha through.
// Against a background of lightness 0.12, black (L 0) becomes 1 - 0 = 1 and white (L 1) becomes 1
// - 0.88 = 0.12. Against a background of 0.9, L' = 0.9 L.
QRgb AdaptPixel(QRgb pixel, float backgroundLightness)
{
    if (qAlpha(pixel) == 0) {
        return pixel;
    }
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    float alpha = 0;
    QColor::fromRgba(pixel).getHslF(&hue, &saturation, &lightness, &alpha);
    const float adapted = backgroundLightness < 0.5f ? 1.0f - lightness * (1.0f - backgroundLightness)
                                                     : lightness * backgroundLightness;
    // qBound keeps float rounding from pushing the lightness outside [0, 1].
    return QColor::fromHslF(hue, saturation, qBound(0.0f, adapted, 1.0f), alpha).rgba();
}

// "rrggbb", six hex digits and nothing else.
std::optional<QColor> ParseBackground(QStringView text)
{
    if (text.size() != 6) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only hex digits pass, so the conversion below cannot fail and yields at most 0xFFFFFF.
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'))) {
            return std::nullopt;
        }
    }
    // QColor::fromRgb(QRgb) ignores the alpha byte, so the background is opaque; "1f1f23" gives
    // rgb(31, 31, 35).
    return QColor::fromRgb(QRgb(text.toUInt(nullptr, 16)));
}

} // namespace

DefaultImageProvider::DefaultImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture)
{
}

QQuickTextureFactory *DefaultImageProvider::requestTexture(const QString &id, QSize *size, const QSize &requestedSize)
{
    return OwnTextureFactory::For(requestImage(id, size, requestedSize));
}

void DefaultImageProvider::SetBaseUri(const QUrl &baseUri)
{
    QMutexLocker locker(&s_baseUriMutex);
    s_baseUri = baseUri;
}

QUrl DefaultImageProvider::BaseUri()
{
    QMutexLocker locker(&s_baseUriMutex);
    return s_baseUri;
}

void DefaultImageProvider::SetColorAdaptationMode(ColorAdaptationMode mode)
{
    s_mode = mode;
}

DefaultImageProvider::ColorAdaptationMode DefaultImageProvider::GetColorAdaptationMode()
{
    return s_mode;
}

bool DefaultImageProvider::Adapts(ColorAdaptationMode mode, bool darkVariant)
{
    return mode == ColorAdaptationMode::Always || (mode == ColorAdaptationMode::DarkVariantOnly && darkVariant);
}

QImage DefaultImageProvider::Adapt(const QImage &image, const QColor &background)
{
    // ARGB32 makes each scan line an array of unpremultiplied QRgb values, which the loop reads
    // and rewrites in place.
    QImage adapted = image.convertToFormat(QImage::Format_ARGB32);
    const float backgroundLightness = background.lightnessF();
    // Glyphs hold few distinct colours: adapt each once.
    QHash<QRgb, QRgb> done;
    for (int y = 0; y < adapted.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(adapted.scanLine(y));
        for (int x = 0; x < adapted.width(); ++x) {
            auto found = done.constFind(line[x]);
            if (found == done.cend()) {
                found = done.insert(line[x], AdaptPixel(line[x], backgroundLightness));
            }
            line[x] = *found;
        }
    }
    return adapted;
}

QImage DefaultImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const auto fail = [&id](const QString &reason) {
        qWarning("image://%ls/%ls: %ls", qUtf16Printable(Id.toString()), qUtf16Printable(id), qUtf16Printable(reason));
        return QImage();
    };
    const QStringView key(id);
    // Splits "dark/1f1f23/Assets/Images/stop.png" at its first two slashes: variantEnd is 4,
    // backgroundEnd is 11, and the asset path is "Assets/Images/stop.png". A missing slash, or
    // nothing after the second one, fails below.
    const qsizetype variantEnd = key.indexOf(u'/');
    const qsizetype backgroundEnd = variantEnd < 0 ? -1 : key.indexOf(u'/', variantEnd + 1);
    if (backgroundEnd < 0 || backgroundEnd + 1 >= key.size()) {
        return fail(u"expected <variant>/<background>/<asset path>"_s);
    }
    const QStringView variant = key.first(variantEnd);
    if (variant != u"light" && variant != u"dark") {
        return fail(u"the variant must be light or dark"_s);
    }
    const std::optional<QColor> background = ParseBackground(key.sliced(variantEnd + 1, backgroundEnd - variantEnd - 1));
    if (!background) {
        return fail(u"the background must be six hex digits, rrggbb"_s);
    }
    const QUrl base = BaseUri();
    if (base.isEmpty()) {
        return fail(u"no base URI is set for image paths"_s);
    }

    // Qt hands over the id as the URL spells it, with any escapes it keeps.
    const QString path = QUrl::fromPercentEncoding(key.sliced(backgroundEnd + 1).toUtf8());
    QString error;
    std::optional<QImage> image =
        AssetLoader::TryLoadImage(AssetLoader::Resolve(base, u'/' + path), error, requestedSize, size);
    if (!image) {
        // The loader's error message already names the asset.
        qWarning("%ls", qUtf16Printable(error));
        return {};
    }
    // The variant decides only whether DarkVariantOnly adapts, and the parsed background is used
    // only when adapting.
    return Adapts(GetColorAdaptationMode(), variant == u"dark") ? Adapt(*image, *background) : *image;
}

} // namespace Korvane::Kit
