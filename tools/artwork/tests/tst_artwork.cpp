#include "glyphs.h"
#include "ico.h"
#include "logo.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointF>
#include <QTest>
#include <QtEndian>

using artwork::Glyph;

namespace {

// Points on the glyphs' 24-unit grid, each well clear of any edge.
struct Probes
{
    QList<QPointF> solid;
    QList<QPointF> clear;
};

int alphaAt(const QImage &img, QPointF gridPoint)
{
    const qreal px = img.width() / 24.0;
    return qAlpha(img.pixel(int(gridPoint.x() * px), int(gridPoint.y() * px)));
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

// Asymmetric so a flipped, mirrored or channel-swapped copy cannot pass,
// with fully transparent, half transparent and opaque pixels.
QImage pattern(int size)
{
    QImage img(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int alpha = x < size / 4 ? 0 : (y < size / 2 ? 128 : 255);
            img.setPixel(x, y, qRgba(x * 255 / (size - 1), y * 255 / (size - 1), 200, alpha));
        }
    return img;
}

const QList<int> kIconSizes{16, 32, 48, 64, 128, 256};

bool closeEnough(QRgb a, QRgb b)
{
    return qAlpha(a) == qAlpha(b) && qAbs(qRed(a) - qRed(b)) <= 1 && qAbs(qGreen(a) - qGreen(b)) <= 1
           && qAbs(qBlue(a) - qBlue(b)) <= 1;
}

} // namespace

Q_DECLARE_METATYPE(Glyph)
Q_DECLARE_METATYPE(Probes)

class ArtworkTest : public QObject
{
    Q_OBJECT

private slots:
    void glyphShapes_data();
    void glyphShapes();
    void logoSits_data();
    void logoSits();
    void icoReadsBackInQt();
    void icoLayout();
    void icoRejectsBadInput_data();
    void icoRejectsBadInput();
};

void ArtworkTest::glyphShapes_data()
{
    QTest::addColumn<Glyph>("glyph");
    QTest::addColumn<Probes>("probes");

    QTest::newRow("start") << Glyph::Start
                           << Probes{{{10, 12}, {6, 6}}, {{20, 5}, {20, 19}, {3, 12}}};
    // Between the bars stays black, the bars themselves are cut out.
    QTest::newRow("pause") << Glyph::Pause
                           << Probes{{{5.5, 12}, {12, 12}, {12, 6}}, {{9.4, 12}, {14.6, 12}, {4.2, 4.2}}};
    QTest::newRow("stop") << Glyph::Stop << Probes{{{12, 12}, {12, 4.5}, {5.5, 5.5}}, {{4.2, 4.2}, {2, 12}}};
    // The arc is cut out with its gap in the upper right; the wide head sits
    // at 12 o'clock and the slim tail near 3 o'clock, so it turns clockwise.
    QTest::newRow("refresh") << Glyph::Refresh
                             << Probes{{{12, 12}, {15.32, 8.68}, {18.03, 10.39}, {12, 20}},
                                       {{12, 16.7}, {7.3, 12}, {11.65, 5.77}}};
}

void ArtworkTest::glyphShapes()
{
    QFETCH(Glyph, glyph);
    QFETCH(Probes, probes);

    const QImage black = artwork::renderGlyph(glyph, 256, QColor(0, 0, 0));
    const QImage white = artwork::renderGlyph(glyph, 256, QColor(255, 255, 255));
    QCOMPARE(black.size(), QSize(256, 256));
    QCOMPARE(black.format(), QImage::Format_ARGB32);

    constexpr int margin = 24; // nothing is drawn this close to the edge
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const QRgb b = black.pixel(x, y);
            const QRgb w = white.pixel(x, y);
            if (qAlpha(b) != qAlpha(w))
                QFAIL(qPrintable(QStringLiteral("variants differ in shape at %1,%2").arg(x).arg(y)));
            if ((b & 0xffffff) != 0 || (w & 0xffffff) != 0xffffff)
                QFAIL(qPrintable(QStringLiteral("off-colour pixel at %1,%2").arg(x).arg(y)));
            const bool inMargin = x < margin || y < margin || x >= 256 - margin || y >= 256 - margin;
            if (inMargin && qAlpha(b) != 0)
                QFAIL(qPrintable(QStringLiteral("ink in the margin at %1,%2").arg(x).arg(y)));
        }
    }
    for (const QPointF &p : probes.solid)
        QVERIFY2(alphaAt(black, p) == 255, qPrintable(QStringLiteral("expected ink at %1,%2").arg(p.x()).arg(p.y())));
    for (const QPointF &p : probes.clear)
        QVERIFY2(alphaAt(black, p) == 0, qPrintable(QStringLiteral("expected a hole at %1,%2").arg(p.x()).arg(p.y())));
}

void ArtworkTest::logoSits_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("48") << 48;
    QTest::newRow("398") << 398;
}

void ArtworkTest::logoSits()
{
    QFETCH(int, size);
    const QImage logo = artwork::renderLogo(size);
    QCOMPARE(logo.size(), QSize(size, size));
    for (const QPoint corner : {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)})
        QCOMPARE(qAlpha(logo.pixel(corner)), 0);
    // The middle of the ring shows the badge: opaque and close to white.
    const QRgb middle = logo.pixel(size / 2, size / 2);
    QCOMPARE(qAlpha(middle), 255);
    QVERIFY(qRed(middle) > 235 && qGreen(middle) > 235 && qBlue(middle) > 235);
}

void ArtworkTest::icoReadsBackInQt()
{
    QList<QImage> images;
    for (const int size : kIconSizes)
        images.append(pattern(size));
    QByteArray data = artwork::encodeIco(images);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QCOMPARE(reader.imageCount(), int(kIconSizes.size()));

    for (qsizetype i = 0; i < images.size(); ++i) {
        if (i > 0)
            QVERIFY(reader.jumpToNextImage());
        const QImage got = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!got.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(got.size(), images[i].size());
        // Compare colour only where a pixel is visible: a fully transparent
        // pixel's colour is not kept by every decoder. Qt's reader goes
        // through premultiplied ARGB, which can move a half transparent
        // pixel's channels by one.
        for (int y = 0; y < got.height(); ++y)
            for (int x = 0; x < got.width(); ++x) {
                const QRgb want = images[i].pixel(x, y);
                const QRgb have = got.pixel(x, y);
                if (qAlpha(want) == 0 ? qAlpha(have) != 0 : !closeEnough(have, want))
                    QFAIL(qPrintable(QStringLiteral("%1 px image differs at %2,%3: %4 vs %5")
                                         .arg(images[i].width()).arg(x).arg(y)
                                         .arg(have, 8, 16, QLatin1Char('0'))
                                         .arg(want, 8, 16, QLatin1Char('0'))));
            }
    }
}

// What Qt's reader does not look at but Windows does: the directory, the
// BMP headers and the AND masks.
void ArtworkTest::icoLayout()
{
    QList<QImage> images;
    for (const int size : kIconSizes)
        images.append(pattern(size));
    const QByteArray ico = artwork::encodeIco(images);

    QCOMPARE(u16(ico, 0), quint16(0));
    QCOMPARE(u16(ico, 2), quint16(1));
    QCOMPARE(u16(ico, 4), quint16(kIconSizes.size()));

    qsizetype expectedOffset = 6 + 16 * kIconSizes.size();
    for (qsizetype i = 0; i < kIconSizes.size(); ++i) {
        const int size = kIconSizes[i];
        const qsizetype entry = 6 + 16 * i;
        QCOMPARE(quint8(ico[entry]), quint8(size == 256 ? 0 : size));
        QCOMPARE(quint8(ico[entry + 1]), quint8(size == 256 ? 0 : size));
        QCOMPARE(u16(ico, entry + 6), quint16(32));
        const quint32 length = u32(ico, entry + 8);
        const quint32 offset = u32(ico, entry + 12);
        QCOMPARE(qsizetype(offset), expectedOffset);
        QVERIFY(offset + length <= quint32(ico.size()));
        expectedOffset += length;

        const QByteArray payload = ico.mid(offset, length);
        if (size == 256) {
            QVERIFY(payload.startsWith("\x89PNG\r\n\x1a\n"));
            continue;
        }
        const int maskRow = ((size + 31) / 32) * 4;
        QCOMPARE(length, quint32(40 + size * size * 4 + maskRow * size));
        QCOMPARE(u32(payload, 4), quint32(size));
        QCOMPARE(u32(payload, 8), quint32(2 * size));
        QCOMPARE(u16(payload, 14), quint16(32));

        // The pattern is transparent in its left quarter only. Mask rows are
        // bottom-up, so check the first and last stored rows bit by bit.
        const qsizetype maskStart = 40 + qsizetype(size) * size * 4;
        for (const int row : {0, size - 1}) {
            for (int x = 0; x < size; ++x) {
                const bool bit = quint8(payload[maskStart + row * maskRow + x / 8]) & (0x80 >> (x % 8));
                if (bit != (x < size / 4))
                    QFAIL(qPrintable(QStringLiteral("%1 px mask wrong at row %2, x %3").arg(size).arg(row).arg(x)));
            }
            for (int pad = (size + 7) / 8; pad < maskRow; ++pad)
                QCOMPARE(quint8(payload[maskStart + row * maskRow + pad]), quint8(0));
        }
        // The first stored colour row is the image's bottom row, in BGRA.
        const QRgb bottomRight = images[i].pixel(size - 1, size - 1);
        const qsizetype last = 40 + (size - 1) * 4;
        QCOMPARE(quint8(payload[last]), quint8(qBlue(bottomRight)));
        QCOMPARE(quint8(payload[last + 1]), quint8(qGreen(bottomRight)));
        QCOMPARE(quint8(payload[last + 2]), quint8(qRed(bottomRight)));
        QCOMPARE(quint8(payload[last + 3]), quint8(qAlpha(bottomRight)));
    }
    QCOMPARE(expectedOffset, ico.size());
}

void ArtworkTest::icoRejectsBadInput_data()
{
    QTest::addColumn<QList<QImage>>("images");
    QTest::newRow("nothing") << QList<QImage>{};
    QTest::newRow("null image") << QList<QImage>{pattern(16), QImage()};
    QTest::newRow("too wide") << QList<QImage>{QImage(257, 16, QImage::Format_ARGB32)};
    QTest::newRow("too tall") << QList<QImage>{QImage(16, 300, QImage::Format_ARGB32)};
}

void ArtworkTest::icoRejectsBadInput()
{
    QFETCH(QList<QImage>, images);
    QVERIFY(artwork::encodeIco(images).isEmpty());
}

QTEST_GUILESS_MAIN(ArtworkTest)
#include "tst_artwork.moc"
