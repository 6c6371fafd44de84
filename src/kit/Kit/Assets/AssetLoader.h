#pragma once

#include "AssetPackage.h"
#include "ImageCopies.h"

#include <QByteArray>
#include <QIcon>
#include <QImage>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace Korvane::Kit {

// An asset that could not be opened; what() names the URI and the reason.
class AssetLoadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opens assets embedded in the program. Each module's assets come in one package, registered under
// the module's name at start-up, and are addressed as
//
//   embedded://<module>/<path>        e.g. embedded://Korvane.Client/Assets/logo.ico
//
// (Qt keeps hosts in lower case; module names are compared without regard to case.) QML documents
// reach the same assets as image://embedded/<module>/<path>, the form AssetUrlInterceptor gives
// them. Opening never touches the file system. Safe to use from Qt Quick's image loading thread.
class AssetLoader
{
public:
    // The URI scheme of embedded assets.
    static constexpr QStringView Scheme = u"embedded";
    // The id of the image provider that serves assets as they are stored, and the host of its URLs.
    static constexpr QStringView ImageProviderId = u"embedded";

    // The asset root of a module: embedded://<module>/.
    [[nodiscard]] static QUrl Root(const QString &moduleName);
    // `path` under `root`: a path beginning with "/" is taken from the root, any other relative to it.
    [[nodiscard]] static QUrl Resolve(const QUrl &root, const QString &path);

    // Makes a module's package available; a later registration under the same name replaces it.
    // `imageCopies` holds smaller copies of its PNG images (see ImageCopies), from which images
    // drawn well below their stored size are taken.
    static void RegisterPackage(
        const QString &moduleName, AssetPackage package, std::optional<AssetPackage> imageCopies = std::nullopt);
    static void UnregisterPackage(const QString &moduleName);

    // The root that a path beginning with "/" in the program's QML documents names. Such a path
    // reaches the engine as qrc:/<path>; AssetUrlInterceptor sends it here when it lies under
    // qrc:/Assets/.
    static void SetDocumentRoot(const QUrl &root);
    [[nodiscard]] static QUrl DocumentRoot();

    // The embedded:// URI that `url` names (given as embedded://... or image://embedded/...);
    // an empty URL for anything else.
    [[nodiscard]] static QUrl AssetUri(const QUrl &url);

    // The asset's bytes; nothing, with `error` set, when it cannot be opened.
    [[nodiscard]] static std::optional<QByteArray> TryOpen(const QUrl &url, QString &error);
    // The asset's bytes; throws AssetLoadError when it cannot be opened.
    [[nodiscard]] static QByteArray Open(const QUrl &url);
    [[nodiscard]] static QByteArray Open(const QUrl &root, const QString &path);
    [[nodiscard]] static bool Exists(const QUrl &url);

    // The asset decoded as an image, scaled to `requestedSize` when that is given (a zero width or
    // height keeps the aspect ratio); `originalSize` receives the stored size. A smaller requested
    // size is scaled from the module's nearest image copy, when it has one, and then the image
    // itself is not read at all.
    [[nodiscard]] static std::optional<QImage> TryLoadImage(const QUrl &url, QString &error,
        const QSize &requestedSize = {}, QSize *originalSize = nullptr);
    // A window icon holding every image of an ICO asset (or the one image of another format). An
    // ICO asset's images come from the module's image copies when they hold them, decoded already.
    // Else they are decoded when the icon is first drawn at a size that needs them; only its
    // directory is read here, so an asset that is not an ICO icon, or holds no images, fails at
    // once, and an image that does not decode later draws as a null pixmap, with a warning.
    [[nodiscard]] static std::optional<QIcon> TryLoadIcon(const QUrl &url, QString &error);
};

} // namespace Korvane::Kit
