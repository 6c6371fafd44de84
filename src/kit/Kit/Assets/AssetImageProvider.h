#pragma once

#include <QQmlAbstractUrlInterceptor>
#include <QQuickImageProvider>

namespace Korvane::Kit {

// Serves embedded assets to Qt Quick as they are stored: image://embedded/<module>/<path>.
// An asset that cannot be opened or decoded is reported as a warning naming the asset and the
// reason, and the image's status becomes Error.
class AssetImageProvider final : public QQuickImageProvider
{
public:
    AssetImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    // What Qt Quick asks for: the image above as a texture of its own (see OwnTextureFactory).
    QQuickTextureFactory *requestTexture(const QString &id, QSize *size, const QSize &requestedSize) override;
};

// A path beginning with "/" in one of the program's QML documents resolves to qrc:/<path>, as the
// documents live in the resources. Under qrc:/Assets/ such a URL names an embedded asset of the
// document root (AssetLoader::DocumentRoot); the interceptor sends it to AssetImageProvider.
class AssetUrlInterceptor final : public QQmlAbstractUrlInterceptor
{
public:
    QUrl intercept(const QUrl &url, DataType type) override;
};

} // namespace Korvane::Kit
