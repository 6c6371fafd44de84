/*
 * An icon engine over the images of one ICO file, or over a list of ready images. TryCreate reads
 * only the ICO directory to learn each image's size. Pick chooses an image for a requested size,
 * and Decoded decodes that image on first use and caches it. Clones share one Images record
 * through a shared_ptr, so a decode done for one copy serves all, and the record's lock guards the
 * cache across threads. paint and scaledPixmap pass device-pixel sizes to pixmap, which scales the
 * chosen image down when it is larger than asked.
 */
#include "IcoIconEngine.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QPainter>
#include <QPixmap>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

qint64 Area(QSize size)
{
    return qint64(size.width()) * size.height();
}

// What a request for `requested` gets from an image of `stored` size: the image itself, or scaled
// down to fit.
QSize Fitted(QSize stored, QSize requested)
{
    // Only ever shrinks: a 48x48 image asked for 40x20 becomes 20x20, while a 256x256 image asked
    // for 300x300 stays 256x256.
    if (stored.width() > requested.width() || stored.height() > requested.height()) {
        stored.scale(requested, Qt::KeepAspectRatio);
    }
    return stored;
}

} // namespace

std::unique_ptr<IcoIconEngine> IcoIconEngine::TryCreate(const QByteArray &bytes, const QString &name, QString &error)
{
    // The bytes and the name are kept with the images because decoding happens later, in Decoded,
    // which needs both.
    auto images = std::make_shared<Images>();
    images->bytes = bytes;
    images->name = name;
    // The ICO reader answers the count and sizes from the directory alone, without decoding.
    QBuffer buffer(&images->bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    reader.setAutoDetectImageFormat(false); // it is an ICO file: ask no other image plugin
    const int count = reader.imageCount();
    for (int index = 0; index < count; ++index) {
        const QSize size = reader.jumpToImage(index) ? reader.size() : QSize();
        // Pick needs every image's size before anything is decoded, so an image whose directory
        // entry gives no size rejects the whole icon.
        if (size.isEmpty()) {
            error = u"%1: image %2 of the icon has no size in the icon's directory"_s.arg(name, QString::number(index));
            return nullptr;
        }
        images->sizes.append(size);
    }
    // A count of zero or less leaves the loop above unrun, so `sizes` is empty both for data that
    // is not an ICO file and for an icon without images.
    if (images->sizes.isEmpty()) {
        error = u"%1: not an ICO icon, or an icon without images"_s.arg(name);
        return nullptr;
    }
    // One slot per image, none tried yet; Decoded fills the slots on demand.
    images->decoded.resize(count);
    images->tried.resize(count);
    return std::unique_ptr<IcoIconEngine>(new IcoIconEngine(std::move(images)));
}

std::unique_ptr<IcoIconEngine> IcoIconEngine::FromImages(QList<QImage> images)
{
    if (images.isEmpty()) {
        return nullptr;
    }
    auto stored = std::make_shared<Images>();
    for (const QImage &image : std::as_const(images)) {
        stored->sizes.append(image.size());
    }
    // Marked as tried so Decoded returns these images as given and never reads the empty bytes.
    stored->tried = QList<bool>(images.size(), true);
    stored->decoded = std::move(images);
    return std::unique_ptr<IcoIconEngine>(new IcoIconEngine(std::move(stored)));
}

IcoIconEngine::IcoIconEngine(std::shared_ptr<Images> images)
    : m_images(std::move(images))
{
}

void IcoIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state)
{
    // A painter on a device of ratio 2 drawing into a 16x16 rect asks for a 32x32 pixmap; with no
    // device, the ratio is taken as 1.
    const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QPixmap pixmap = scaledPixmap(rect.size() * scale, mode, state, scale);
    if (!pixmap.isNull()) {
        // drawPixmap scales the pixmap into `rect`, which is in logical pixels.
        painter->drawPixmap(rect, pixmap);
    }
}

QSize IcoIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    if (size.isEmpty()) {
        return {};
    }
    // Reports the fitted size of the image Pick would choose, without decoding it.
    return Fitted(m_images->sizes.at(Pick(size)), size);
}

QPixmap IcoIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    if (size.isEmpty()) {
        return {};
    }
    const QImage image = Decoded(Pick(size));
    if (image.isNull()) {
        return {};
    }
    const QSize fitted = Fitted(image.size(), size);
    // Scaling is skipped when the chosen image already fits, so an exact match is drawn as
    // decoded.
    return QPixmap::fromImage(
        fitted == image.size() ? image : image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

QPixmap IcoIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal)
{
    // `size` is in device pixels already; QIcon sets the pixmap's device pixel ratio.
    return pixmap(size, mode, state);
}

QList<QSize> IcoIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    return m_images->sizes;
}

QString IcoIconEngine::key() const
{
    return u"IcoIconEngine"_s;
}

QIconEngine *IcoIconEngine::clone() const
{
    // The clone shares m_images, and with it the same decoded cache and lock.
    return new IcoIconEngine(m_images);
}

bool IcoIconEngine::isNull()
{
    // There is at least one image; one that does not decode shows as a null pixmap.
    return false;
}

// Chooses the smallest-area image that is at least as large as `size` in both dimensions, or else
// the largest-area image. With square sizes 16, 32, 48 and 256, a 40x40 request picks 48 and a
// 300x300 request picks 256. Ties keep the earlier index.
qsizetype IcoIconEngine::Pick(QSize size) const
{
    const QList<QSize> &sizes = m_images->sizes;
    qsizetype covering = -1;
    qsizetype largest = 0;
    for (qsizetype index = 0; index < sizes.size(); ++index) {
        const QSize stored = sizes.at(index);
        if (stored.width() >= size.width() && stored.height() >= size.height()
            && (covering < 0 || Area(stored) < Area(sizes.at(covering)))) {
            covering = index;
        }
        if (Area(stored) > Area(sizes.at(largest))) {
            largest = index;
        }
    }
    return covering >= 0 ? covering : largest;
}

QImage IcoIconEngine::Decoded(qsizetype index) const
{
    Images &images = *m_images;
    // The lock is held through the decode, so a second thread asking for the same image waits and
    // then finds it cached.
    QMutexLocker locker(&images.lock);
    // `tried` is set before decoding, so an image that fails warns once and is not decoded again;
    // its slot keeps a null image.
    if (!images.tried.at(index)) {
        images.tried[index] = true;
        QBuffer buffer(&images.bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "ico");
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.jumpToImage(int(index)) ? reader.read() : QImage();
        if (image.isNull()) {
            qWarning("%ls: image %lld of the icon cannot be decoded (%ls)", qUtf16Printable(images.name),
                qlonglong(index), qUtf16Printable(reader.errorString()));
        }
        images.decoded[index] = std::move(image);
    }
    return images.decoded.at(index);
}

} // namespace Korvane::Kit
