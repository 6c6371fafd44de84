#pragma once

#include <QImage>
#include <QQuickTextureFactory>

namespace Korvane::Kit {

// An image's texture made as a texture of its own, never placed in Qt Quick's shared atlas (where
// Qt puts every small image by default). The kit's few images are drawn apart from one another
// anyway, so the atlas saves them no draw calls, and on OpenGL it costs pipeline states: an atlas
// texture comes with other sampling state than a texture of its own (its size a power of two,
// for one), and a software driver such as Mesa's llvmpipe compiles every texture shader once more
// for it, beside the painted items' own textures (Kit::VectorGlyph). The pixels are the same
// either way; the software scene graph draws both from the image.
class OwnTextureFactory final : public QQuickTextureFactory
{
public:
    explicit OwnTextureFactory(const QImage &image);

    // The factory for `image`; null for a null image, which Qt then reports as failed to load.
    [[nodiscard]] static QQuickTextureFactory *For(const QImage &image);

    QSGTexture *createTexture(QQuickWindow *window) const override;
    [[nodiscard]] QSize textureSize() const override;
    [[nodiscard]] int textureByteCount() const override;
    [[nodiscard]] QImage image() const override;

private:
    QImage m_image;
};

} // namespace Korvane::Kit
