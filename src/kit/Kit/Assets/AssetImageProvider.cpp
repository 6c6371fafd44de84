/*
 * Serves embedded assets to Qt Quick and redirects the program's QML asset paths to that service.
 * AssetImageProvider rebuilds an image URL from the id Qt passes and loads it with
 * AssetLoader::TryLoadImage. requestTexture wraps the same image in a texture factory.
 * AssetUrlInterceptor rewrites qrc:/Assets/ URLs into image URLs for the provider, using
 * AssetLoader's document root.
 */
#include "AssetImageProvider.h"

#include "AssetLoader.h"
#include "OwnTextureFactory.h"

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

AssetImageProvider::AssetImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Texture)
{
}

QQuickTextureFactory *AssetImageProvider::requestTexture(const QString &id, QSize *size, const QSize &requestedSize)
{
    return OwnTextureFactory::For(requestImage(id, size, requestedSize));
}

QImage AssetImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    QUrl url;
    url.setScheme(u"image"_s);
    url.setHost(AssetLoader::ImageProviderId.toString());
    // Qt hands over the id as the URL spells it, with any escapes it keeps.
    url.setPath(u'/' + id, QUrl::TolerantMode);
    QString error;
    std::optional<QImage> image = AssetLoader::TryLoadImage(url, error, requestedSize, size);
    if (!image) {
        // Failures are logged and yield a null image, which Qt Quick reports as an error status.
        qWarning("%ls", qUtf16Printable(error));
        return {};
    }
    return *image;
}

QUrl AssetUrlInterceptor::intercept(const QUrl &url, DataType type)
{
    // Only URL strings under qrc:/Assets/ are rewritten; every other URL is returned unchanged.
    if (type != UrlString || url.scheme() != u"qrc"_s || !url.path().startsWith(u"/Assets/"_s)) {
        return url;
    }
    const QUrl asset = AssetLoader::Resolve(AssetLoader::DocumentRoot(), url.path());
    // With no document root set, the resolved URL has no host and the original URL is kept.
    if (asset.host().isEmpty()) {
        return url;
    }
    QUrl image;
    image.setScheme(u"image"_s);
    image.setHost(AssetLoader::ImageProviderId.toString());
    image.setPath(u'/' + asset.host() + asset.path(), QUrl::DecodedMode);
    return image;
}

} // namespace Korvane::Kit
