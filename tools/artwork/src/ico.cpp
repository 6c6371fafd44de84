/*
 * Builds a Windows .ico in memory. encodeIco first encodes every image into a payload: PNG for
 * large images, and 32-bit BMP with an AND mask for the rest. It returns an empty array on the
 * first failure. It then writes the directory header and one entry per image, whose offsets are
 * running sums of payload sizes, and appends the payloads in the same order. Multi-byte fields are
 * little-endian through put16 and put32.
 */
#include "ico.h"

#include <QBuffer>
#include <QtEndian>

namespace artwork {

namespace {

// The directory stores each edge in one byte, so 256 is the largest edge and is written as 0.
constexpr int kMaxEdge = 256;
constexpr int kDirHeaderBytes = 6;
constexpr int kDirEntryBytes = 16;
constexpr int kBmpHeaderBytes = 40;

void put16(QByteArray &out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray &out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray bmpData(const QImage &source)
{
    const QImage img = source.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width();
    const int h = img.height();
    // Mask rows are padded to 32 bits: a 16 px row takes 4 bytes and a 48 px row takes 8 bytes.
    const int maskRowBytes = ((w + 31) / 32) * 4;

    QByteArray out;
    out.reserve(kBmpHeaderBytes + w * h * 4 + maskRowBytes * h);
    put32(out, kBmpHeaderBytes);
    put32(out, quint32(w));
    // Inside an icon, the BMP height counts the colour rows and the mask rows together.
    put32(out, quint32(2 * h)); // colour rows plus mask rows
    put16(out, 1);              // planes
    put16(out, 32);             // bits per pixel
    put32(out, 0);              // BI_RGB
    // For 16 px this is 1024 colour bytes plus 64 mask bytes, 1088 in all.
    put32(out, quint32(w * h * 4 + maskRowBytes * h));
    put32(out, 0); // x pixels per metre
    put32(out, 0); // y pixels per metre
    put32(out, 0); // colours used
    put32(out, 0); // colours important

    // BMP rows are stored bottom-up.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // BGRA byte order, with straight alpha because the image was converted to ARGB32.
            const char bgra[4] = {char(qBlue(row[x])), char(qGreen(row[x])), char(qRed(row[x])),
                                  char(qAlpha(row[x]))};
            out.append(bgra, 4);
        }
    }
    // AND mask: a set bit marks a pixel that is fully transparent.
    for (int y = h - 1; y >= 0; --y) {
        const auto *row = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        QByteArray mask(maskRowBytes, '\0');
        for (int x = 0; x < w; ++x) {
            if (qAlpha(row[x]) == 0)
                mask[x / 8] = char(quint8(mask[x / 8]) | (0x80 >> (x % 8)));
        }
        out.append(mask);
    }
    return out;
}

QByteArray pngData(const QImage &img)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    // An empty result is how encodeIco learns that encoding failed.
    if (!img.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG"))
        return {};
    return out;
}

} // namespace

QByteArray encodeIco(const QList<QImage> &images, int pngFromSize)
{
    // The directory holds the image count in 16 bits.
    if (images.isEmpty() || images.size() > 0xffff)
        return {};
    QList<QByteArray> payloads;
    for (const QImage &img : images) {
        if (img.isNull() || img.width() > kMaxEdge || img.height() > kMaxEdge)
            return {};
        // Either side reaching pngFromSize selects PNG; with the default of 256, only images with
        // a 256 px edge are stored as PNG.
        const bool png = img.width() >= pngFromSize || img.height() >= pngFromSize;
        payloads.append(png ? pngData(img) : bmpData(img));
        if (payloads.last().isEmpty())
            return {};
    }

    QByteArray out;
    put16(out, 0); // reserved
    put16(out, 1); // resource type: icon
    put16(out, quint16(images.size()));
    // The first payload starts after the header and all the entries: for six images that is 6 + 96
    // = 102.
    quint32 offset = kDirHeaderBytes + kDirEntryBytes * quint32(images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const QImage &img = images[i];
        out.append(char(img.width() == kMaxEdge ? 0 : img.width())); // 0 means 256
        out.append(char(img.height() == kMaxEdge ? 0 : img.height()));
        out.append(char(0)); // palette size: none
        out.append(char(0)); // reserved
        put16(out, 1);       // colour planes
        put16(out, 32);      // bits per pixel
        put32(out, quint32(payloads[i].size()));
        put32(out, offset);
        // The entries follow the payloads' order, and the payloads are appended below in that same
        // order, so each offset matches its data.
        offset += quint32(payloads[i].size());
    }
    for (const QByteArray &payload : payloads)
        out.append(payload);
    return out;
}

} // namespace artwork
