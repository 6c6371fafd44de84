/*
 * Writes and reads the entries of the package of copies. The static helpers build the entries:
 * stored sizes, copies and icon directories, as little-endian int32s. The instance methods read
 * those entries back from m_package. Original reads an image's stored size, and Best walks
 * Sizes(original) and asks Copy for the first copy that is large enough. Copy and IconImages both
 * go through Stored, which checks a copy's header and then wraps its rows in a QImage without
 * copying the pixels.
 */
#include "ImageCopies.h"

#include <QtEndian>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// Every copy entry starts with these four bytes, and Stored refuses any entry without them.
constexpr QByteArrayView Magic = "KCPY";
// The magic and four int32s.
constexpr qsizetype HeaderLength = 20;

// Little-endian whatever the machine is, so that Int32At reads the same numbers back.
void AppendInt32(QByteArray &out, qint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// Does no bounds check: every caller first checks the entry's length.
qint32 Int32At(QByteArrayView bytes, qsizetype offset)
{
    return qFromLittleEndian<qint32>(bytes.data() + offset);
}

} // namespace

bool ImageCopies::IsCopied(const QString &path)
{
    return path.endsWith(u".png"_s, Qt::CaseInsensitive);
}

QList<QSize> ImageCopies::Sizes(QSize original)
{
    // Three quarters and a half of the original, then of each half: 3/4, 1/2, 3/8, 1/4, 3/16, …
    // Each side is rounded up, from the original rather than from the copy before.
    const auto part = [original](qint64 numerator, qint64 denominator) {
        // Ceiling division in 64 bits, so a large side times three cannot overflow an int: for a
        // width of 100, part(3, 8) gives (300 + 7) / 8 = 38.
        return QSize(int((original.width() * numerator + denominator - 1) / denominator),
            int((original.height() * numerator + denominator - 1) / denominator));
    };
    QList<QSize> sizes;
    // An empty or negative size has no copies.
    if (original.isEmpty()) {
        return sizes;
    }
    // For 256 × 256: half 2 gives 192 and 128, half 4 gives 96 and 64, half 8 gives 48 and 32,
    // half 16 gives 24 and 16, and half 32 gives 12, which ends the list.
    for (qint64 half = 2;; half *= 2) {
        for (const QSize size : { part(3, 2 * half), part(1, half) }) {
            // The sizes only shrink, so once one is too small, no later size can fit.
            if (size.width() < SmallestSide || size.height() < SmallestSide) {
                return sizes;
            }
            sizes.append(size);
        }
    }
}

QString ImageCopies::CopyPath(const QString &path, QSize size)
{
    return u"%1@%2x%3"_s.arg(path).arg(size.width()).arg(size.height());
}

QByteArray ImageCopies::SizeEntry(QSize original)
{
    QByteArray out;
    AppendInt32(out, original.width());
    AppendInt32(out, original.height());
    return out;
}

QByteArray ImageCopies::CopyEntry(const QImage &copy)
{
    // Rows are padded to bytesPerLine, which the header records so that Stored can step over the
    // padding.
    const QImage pixels = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QByteArray out = Magic.toByteArray();
    AppendInt32(out, pixels.width());
    AppendInt32(out, pixels.height());
    AppendInt32(out, qint32(pixels.bytesPerLine()));
    AppendInt32(out, pixels.format());
    out.append(reinterpret_cast<const char *>(pixels.constBits()), pixels.sizeInBytes());
    return out;
}

bool ImageCopies::IsIcon(const QString &path)
{
    return path.endsWith(u".ico"_s, Qt::CaseInsensitive);
}

QString ImageCopies::IconImagePath(const QString &path, qsizetype index)
{
    return u"%1#%2"_s.arg(path).arg(index);
}

QByteArray ImageCopies::IconEntry(const QList<QSize> &sizes)
{
    QByteArray out;
    // The count comes first, then one width and height per image; IconImages requires exactly 4 +
    // 8 × count bytes.
    AppendInt32(out, qint32(sizes.size()));
    for (const QSize size : sizes) {
        AppendInt32(out, size.width());
        AppendInt32(out, size.height());
    }
    return out;
}

std::optional<QSize> ImageCopies::Original(const QString &path) const
{
    const std::optional<QByteArrayView> entry = m_package.View(path);
    // A size entry is exactly two int32s, so any other length means no copies.
    if (!entry || entry->size() != 8) {
        return std::nullopt;
    }
    const QSize size(Int32At(*entry, 0), Int32At(*entry, 4));
    return size.isEmpty() ? std::nullopt : std::optional(size);
}

QImage ImageCopies::Copy(const QString &path, QSize size) const
{
    return Stored(CopyPath(path, size), size);
}

QImage ImageCopies::Stored(const QString &entryPath, QSize size) const
{
    const std::optional<QByteArrayView> entry = m_package.View(entryPath);
    // These checks run before the header is read, so every Int32At below stays inside the entry.
    if (!entry || entry->size() < HeaderLength || !entry->startsWith(Magic)) {
        return {};
    }
    const QSize stored(Int32At(*entry, 4), Int32At(*entry, 8));
    const qint32 bytesPerLine = Int32At(*entry, 12);
    const qint32 format = Int32At(*entry, 16);
    // Formats up to Indexed8 need a colour table, which a copy does not have.
    if (size.isEmpty() || stored != size || format <= QImage::Format_Indexed8 || format >= QImage::NImageFormats) {
        return {};
    }
    const int bitsPerPixel = QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel();
    // Rounded up to whole bytes: width 10 at 32 bits per pixel gives 40 bytes.
    const qint64 rowLength = (qint64(size.width()) * bitsPerPixel + 7) / 8;
    const auto *pixels = reinterpret_cast<const uchar *>(entry->data() + HeaderLength);
    // The rows must be 32-bit aligned for a QImage over them, and the length must equal the header
    // plus every row exactly, so an entry that is cut short or padded is refused.
    if (bytesPerLine < rowLength || bytesPerLine % 4 != 0 || reinterpret_cast<quintptr>(pixels) % 4 != 0
        || entry->size() != HeaderLength + qint64(bytesPerLine) * size.height()) {
        return {};
    }
    // Over the package's own bytes (static data, for the program's package): the image holds a
    // share of them, so that they outlast any package they came from.
    return QImage(
        pixels, size.width(), size.height(), bytesPerLine, QImage::Format(format),
        [](void *bytes) { delete static_cast<QByteArray *>(bytes); }, new QByteArray(m_package.Bytes()));
}

QImage ImageCopies::Best(const QString &path, QSize original, QSize target) const
{
    const QList<QSize> sizes = Sizes(original);
    // In 64 bits: twice a side past 2^30 (which a QML sourceSize can ask for) is past an int.
    const qint64 factor = std::min(target.width(), target.height()) < LargeSide ? 2 : 1;
    // Walks from the smallest copy up, so the first match is the smallest that covers. For a 256
    // original and a target of 24, the factor is 2: it passes 16, 24 and 32 and returns 48. A
    // target of 100 takes factor 1 and returns 128.
    for (auto size = sizes.crbegin(); size != sizes.crend(); ++size) {
        if (size->width() >= factor * target.width() && size->height() >= factor * target.height()) {
            return Copy(path, *size);
        }
    }
    return {};
}

QList<QImage> ImageCopies::IconImages(const QString &path) const
{
    const std::optional<QByteArrayView> entry = m_package.View(path);
    if (!entry || entry->size() < 4) {
        return {};
    }
    const qint32 count = Int32At(*entry, 0);
    if (count < 1 || entry->size() != 4 + 8 * qint64(count)) {
        return {};
    }
    QList<QImage> images;
    images.reserve(count);
    for (qint32 index = 0; index < count; ++index) {
        const QSize size(Int32At(*entry, 4 + 8 * index), Int32At(*entry, 8 + 8 * index));
        // An image that is empty or damaged drops the whole list, so the caller never gets a
        // partial list numbered out of line with the file.
        QImage image = size.isEmpty() ? QImage() : Stored(IconImagePath(path, index), size);
        if (image.isNull()) {
            return {};
        }
        images.append(std::move(image));
    }
    return images;
}

} // namespace Korvane::Kit
