#include "AssetLoader.h"

#include "IcoIconEngine.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QReadWriteLock>

#include <cmath>
#include <limits>
#include <memory>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

struct RegisteredPackage
{
    QString moduleName;
    std::shared_ptr<const AssetPackage> package;
    std::shared_ptr<const ImageCopies> imageCopies;
};

struct Registry
{
    QReadWriteLock lock;
    // By module name in lower case, as Qt spells URI hosts.
    QHash<QString, RegisteredPackage> packages;
    QUrl documentRoot;
};

Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

QByteArray FormatFor(const QString &path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    return dot < 0 || dot < path.lastIndexOf(u'/') ? QByteArray() : path.sliced(dot + 1).toLower().toLatin1();
}

QString Describe(const QUrl &url)
{
    return url.toDisplayString();
}

RegisteredPackage Find(const QUrl &assetUri)
{
    Registry &registry = TheRegistry();
    QReadLocker locker(&registry.lock);
    return registry.packages.value(assetUri.host().toLower());
}

// An asset's extension names its format. A reader that is told the format still asks every image
// plugin whether it reads it, loading them all, unless it is told not to guess.
void TrustFormat(QImageReader &reader)
{
    reader.setAutoDetectImageFormat(reader.format().isEmpty());
}

// `requested` with a side of zero or less filled in to keep the aspect ratio of `stored`, within
// what an int holds.
QSize ScaledSize(QSize requested, QSize stored)
{
    const auto side = [](double length) {
        constexpr double Most = std::numeric_limits<int>::max();
        // Not a number when the stored size has a side of zero.
        return !(length >= 1) ? 1 : length >= Most ? int(Most) : int(std::round(length));
    };
    if (requested.width() <= 0) {
        requested.setWidth(side(double(stored.width()) * requested.height() / stored.height()));
    } else if (requested.height() <= 0) {
        requested.setHeight(side(double(stored.height()) * requested.width() / stored.width()));
    }
    return requested;
}

// The image at `uri` drawn at `requested`, from one of its module's image copies; a null image when
// none serves. The image itself is not read at all.
QImage FromCopy(const QUrl &uri, QSize requested, QSize *originalSize)
{
    const RegisteredPackage registered = Find(uri);
    if (!registered.imageCopies || !registered.package->Contains(uri.path())) {
        return {};
    }
    const std::optional<QSize> stored = registered.imageCopies->Original(uri.path());
    if (!stored) {
        return {};
    }
    const QSize scaled = ScaledSize(requested, *stored);
    const QImage copy = registered.imageCopies->Best(uri.path(), *stored, scaled);
    if (copy.isNull()) {
        return {};
    }
    if (originalSize) {
        *originalSize = *stored;
    }
    return copy.size() == scaled ? copy : copy.scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The images of the ICO icon at `uri` as the program's build decoded them, from its module's
// image copies; none when they are not there or one is damaged (a build fault): then the icon
// itself is read.
QList<QImage> IconImages(const QUrl &uri)
{
    const RegisteredPackage registered = Find(uri);
    if (!registered.imageCopies || !ImageCopies::IsIcon(uri.path()) || !registered.package->Contains(uri.path())) {
        return {};
    }
    return registered.imageCopies->IconImages(uri.path());
}

} // namespace

QUrl AssetLoader::Root(const QString &moduleName)
{
    QUrl root;
    root.setScheme(Scheme.toString());
    root.setHost(moduleName);
    root.setPath(u"/"_s);
    return root;
}

QUrl AssetLoader::Resolve(const QUrl &root, const QString &path)
{
    QUrl relative;
    relative.setPath(path, QUrl::DecodedMode);
    return root.resolved(relative);
}

void AssetLoader::RegisterPackage(
    const QString &moduleName, AssetPackage package, std::optional<AssetPackage> imageCopies)
{
    RegisteredPackage registered { moduleName, std::make_shared<const AssetPackage>(std::move(package)), {} };
    if (imageCopies) {
        registered.imageCopies = std::make_shared<const ImageCopies>(std::move(*imageCopies));
    }
    Registry &registry = TheRegistry();
    QWriteLocker locker(&registry.lock);
    registry.packages.insert(moduleName.toLower(), std::move(registered));
}

void AssetLoader::UnregisterPackage(const QString &moduleName)
{
    Registry &registry = TheRegistry();
    QWriteLocker locker(&registry.lock);
    registry.packages.remove(moduleName.toLower());
}

void AssetLoader::SetDocumentRoot(const QUrl &root)
{
    Registry &registry = TheRegistry();
    QWriteLocker locker(&registry.lock);
    registry.documentRoot = root;
}

QUrl AssetLoader::DocumentRoot()
{
    Registry &registry = TheRegistry();
    QReadLocker locker(&registry.lock);
    return registry.documentRoot;
}

QUrl AssetLoader::AssetUri(const QUrl &url)
{
    if (url.scheme().compare(Scheme, Qt::CaseInsensitive) == 0) {
        return url.host().isEmpty() ? QUrl() : url;
    }
    if (url.scheme() == u"image"_s && url.host().compare(ImageProviderId, Qt::CaseInsensitive) == 0) {
        // image://embedded/<module>/<path>
        const QString path = url.path();
        const qsizetype slash = path.indexOf(u'/', 1);
        if (slash <= 1) {
            return {};
        }
        return Resolve(Root(path.sliced(1, slash - 1)), path.sliced(slash));
    }
    return {};
}

std::optional<QByteArray> AssetLoader::TryOpen(const QUrl &url, QString &error)
{
    const QUrl uri = AssetUri(url);
    if (uri.isEmpty()) {
        error = u"%1 is not an embedded asset (expected %2://<module>/<path>)"_s.arg(Describe(url), Scheme);
        return std::nullopt;
    }
    const RegisteredPackage registered = Find(uri);
    if (!registered.package) {
        error = u"%1: no asset package is registered for module \"%2\""_s.arg(Describe(uri), uri.host());
        return std::nullopt;
    }
    const QString path = uri.path();
    std::optional<QByteArray> bytes = registered.package->Data(path);
    if (!bytes) {
        error = u"%1: module \"%2\" has no asset \"%3\""_s.arg(Describe(uri), registered.moduleName, path);
    }
    return bytes;
}

QByteArray AssetLoader::Open(const QUrl &url)
{
    QString error;
    std::optional<QByteArray> bytes = TryOpen(url, error);
    if (!bytes) {
        throw AssetLoadError(error.toStdString());
    }
    return *bytes;
}

QByteArray AssetLoader::Open(const QUrl &root, const QString &path)
{
    return Open(Resolve(root, path));
}

bool AssetLoader::Exists(const QUrl &url)
{
    QString error;
    return TryOpen(url, error).has_value();
}

std::optional<QImage> AssetLoader::TryLoadImage(
    const QUrl &url, QString &error, const QSize &requestedSize, QSize *originalSize)
{
    const QUrl uri = AssetUri(url);
    const bool scaling = requestedSize.width() > 0 || requestedSize.height() > 0;
    if (scaling) {
        // Else no copy is large enough, or the one that is is damaged (a build fault): the image
        // itself serves.
        if (QImage copy = FromCopy(uri, requestedSize, originalSize); !copy.isNull()) {
            return copy;
        }
    }
    std::optional<QByteArray> bytes = TryOpen(url, error);
    if (!bytes) {
        return std::nullopt;
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, FormatFor(uri.path()));
    TrustFormat(reader);
    const QSize stored = reader.size();
    if (originalSize) {
        *originalSize = stored;
    }
    if (stored.isValid() && scaling) {
        reader.setScaledSize(ScaledSize(requestedSize, stored));
    }
    QImage image = reader.read();
    if (image.isNull()) {
        error = u"%1: the image cannot be decoded (%2)"_s.arg(Describe(uri), reader.errorString());
        return std::nullopt;
    }
    if (originalSize && !stored.isValid()) {
        *originalSize = image.size();
    }
    return image;
}

std::optional<QIcon> AssetLoader::TryLoadIcon(const QUrl &url, QString &error)
{
    const QUrl uri = AssetUri(url);
    if (QList<QImage> images = IconImages(uri); !images.isEmpty()) {
        return QIcon(IcoIconEngine::FromImages(std::move(images)).release());
    }
    std::optional<QByteArray> bytes = TryOpen(url, error);
    if (!bytes) {
        return std::nullopt;
    }
    const QByteArray format = FormatFor(uri.path());
    if (format == "ico") {
        // Only the sizes are read now; each image is decoded when a pixmap of it is first asked for.
        std::unique_ptr<IcoIconEngine> engine = IcoIconEngine::TryCreate(*bytes, Describe(uri), error);
        if (!engine) {
            return std::nullopt;
        }
        return QIcon(engine.release());
    }
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    TrustFormat(reader);
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (image.isNull()) {
            error = u"%1: image %2 of the icon cannot be decoded (%3)"_s.arg(
                Describe(uri), QString::number(reader.currentImageNumber()), reader.errorString());
            return std::nullopt;
        }
        icon.addPixmap(QPixmap::fromImage(image));
    } while (reader.jumpToNextImage());
    return icon;
}

} // namespace Korvane::Kit
