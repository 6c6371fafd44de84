#include "AssetLoader.h"

#include "IcoIconEngine.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QPixmap>
#include <QReadWriteLock>

#include <memory>

using namespace Qt::StringLiterals;

namespace Kit {

namespace {

// Handed out by value; the shared pointers keep a package usable by a caller even if it is
// unregistered meanwhile.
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
    // Example: "/img/logo.PNG" gives "png". "/v1.2/readme" gives empty, since its last dot comes
    // before the last slash, and a path with no dot also gives empty.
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
    // An unregistered module yields a default entry with a null package, which callers test.
    return registry.packages.value(assetUri.host().toLower());
}

// An asset's extension names its format. A reader that is told the format still asks every image
// plugin whether it reads it, loading them all, unless it is told not to guess.
void TrustFormat(QImageReader &reader)
{
    // Detection stays on only when the path had no extension to name the format.
    reader.setAutoDetectImageFormat(reader.format().isEmpty());
}

// `bytes` decoded at `size`; a null image when they do not decode.
QImage DecodeAt(QByteArray bytes, const QByteArray &format, QSize size)
{
    // `bytes` is a by-value copy, so the buffer reads data that lives as long as this call.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    TrustFormat(reader);
    if (reader.size() != size) {
        reader.setScaledSize(size);
    }
    return reader.read();
}

} // namespace

QUrl AssetLoader::Root(const QString &moduleName)
{
    QUrl root;
    root.setScheme(Scheme.toString());
    root.setHost(moduleName);
    // Path "/" makes Resolve place relative paths directly under the module.
    root.setPath(u"/"_s);
    return root;
}

QUrl AssetLoader::Resolve(const QUrl &root, const QString &path)
{
    QUrl relative;
    // DecodedMode takes characters such as '%' or '#' in the path literally. Example:
    // Resolve(Root("App"), "img/a.png") gives <scheme>://App/img/a.png.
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
    // A later registration under the same name, in any case, replaces this one.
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
        // A URL with no host names no module, so it is not an asset.
        return url.host().isEmpty() ? QUrl() : url;
    }
    if (url.scheme() == u"image"_s && url.host().compare(ImageProviderId, Qt::CaseInsensitive) == 0) {
        // image://embedded/<module>/<path>
        const QString path = url.path();
        // Example: "/App/img/a.png" has its slash at 4, giving module "App" and path "/img/a.png".
        // A result of 1 or less rejects an empty module ("//x") and a path with no second slash
        // (-1).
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
    // A copy of the entry's bytes; nothing when the path is absent, which the caller reports.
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
    // Opens and copies the bytes only to report whether that succeeded.
    return TryOpen(url, error).has_value();
}

std::optional<QImage> AssetLoader::TryLoadImage(
    const QUrl &url, QString &error, const QSize &requestedSize, QSize *originalSize)
{
    std::optional<QByteArray> bytes = TryOpen(url, error);
    if (!bytes) {
        return std::nullopt;
    }
    const QUrl uri = AssetUri(url);
    QBuffer buffer(&*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, FormatFor(uri.path()));
    TrustFormat(reader);
    // Read from the header without decoding. It is invalid when the format cannot tell, and then
    // no scaling is done.
    const QSize stored = reader.size();
    if (originalSize) {
        *originalSize = stored;
    }
    if (stored.isValid() && (requestedSize.width() > 0 || requestedSize.height() > 0)) {
        QSize scaled = requestedSize;
        if (scaled.width() <= 0) {
            // Example: stored 200x100, requested 0x50 gives width round(200*50/100) = 100; a side
            // is never below 1.
            scaled.setWidth(qMax(1, qRound(double(stored.width()) * scaled.height() / stored.height())));
        } else if (scaled.height() <= 0) {
            scaled.setHeight(qMax(1, qRound(double(stored.height()) * scaled.width() / stored.width())));
        }
        if (const std::shared_ptr<const ImageCopies> copies = Find(uri).imageCopies) {
            if (const std::optional<QByteArray> copy = copies->Best(uri.path(), stored, scaled)) {
                // A copy that does not decode is a build fault; the image itself still serves.
                QImage image = DecodeAt(*copy, "png", scaled);
                if (!image.isNull()) {
                    return image;
                }
            }
        }
        // The original is decoded straight at the scaled size.
        reader.setScaledSize(scaled);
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
    std::optional<QByteArray> bytes = TryOpen(url, error);
    if (!bytes) {
        return std::nullopt;
    }
    const QUrl uri = AssetUri(url);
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
    // Each image of a multi-image file becomes one pixmap; the first failure rejects the whole
    // icon.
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

} // namespace Kit
