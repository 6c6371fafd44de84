#include "OwnTextureFactory.h"

#include <QQuickWindow>

namespace Korvane::Kit {

OwnTextureFactory::OwnTextureFactory(const QImage &image)
    // The two formats Qt's own factory keeps as they are; anything else is premultiplied once
    // here, as Qt's would.
    : m_image(image.format() == QImage::Format_ARGB32_Premultiplied || image.format() == QImage::Format_RGB32
                  ? image
                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied))
{
}

QQuickTextureFactory *OwnTextureFactory::For(const QImage &image)
{
    return image.isNull() ? nullptr : new OwnTextureFactory(image);
}

QSGTexture *OwnTextureFactory::createTexture(QQuickWindow *window) const
{
    // Without TextureCanUseAtlas; with an alpha channel wherever the image has one, as Qt's own.
    return window->createTextureFromImage(m_image);
}

QSize OwnTextureFactory::textureSize() const
{
    return m_image.size();
}

int OwnTextureFactory::textureByteCount() const
{
    return int(m_image.sizeInBytes());
}

QImage OwnTextureFactory::image() const
{
    return m_image;
}

} // namespace Korvane::Kit
