/*
 * Image helpers for the glyph and logo renderers: a cleared canvas, recolouring of a coverage
 * mask, a repeatable blur and a shrunken triangle path for rounded corners. The functions share no
 * state and each returns a new image or path. blurred works on and returns premultiplied ARGB32,
 * while tinted returns straight ARGB32.
 */
#include "canvas.h"

#include <QLineF>
#include <QtMath>

#include <vector>

namespace artwork {

QImage blankCanvas(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage tinted(const QImage &coverage, QColor colour)
{
    const QImage source = coverage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(source.size(), QImage::Format_ARGB32);
    // Alpha is masked off here so that only the colour's RGB is kept; each pixel's alpha comes
    // from the coverage instead.
    const QRgb rgb = colour.rgb() & 0x00ffffffu;
    for (int y = 0; y < source.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y));
        auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            dst[x] = (QRgb(qAlpha(in[x])) << 24) | rgb;
    }
    return out;
}

namespace {

// One box pass along a line of `count` samples spaced `stride` apart,
// edges clamped to transparent.
void boxPass(const quint8 *src, quint8 *dst, int count, int stride, int radius)
{
    const int window = 2 * radius + 1;
    int sum = 0;
    // Primes the sum with samples 0..radius; the samples before the start count as zero. With
    // radius 2 the first output is (s0 + s1 + s2 + 2) / 5.
    for (int i = 0; i <= radius && i < count; ++i)
        sum += src[i * stride];
    for (int i = 0; i < count; ++i) {
        // Adding window / 2 before dividing rounds to the nearest value.
        dst[i * stride] = quint8((sum + window / 2) / window);
        const int enter = i + radius + 1;
        const int leave = i - radius;
        if (enter < count)
            sum += src[enter * stride];
        if (leave >= 0)
            sum -= src[leave * stride];
    }
}

} // namespace

QImage blurred(const QImage &image, int radius)
{
    QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (radius <= 0)
        return a;
    // The horizontal pass writes a into b and the vertical pass writes b back into a, so after
    // three rounds the result is in a.
    QImage b = a.copy();
    const int w = a.width();
    const int h = a.height();
    const int rowBytes = int(a.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y)
            for (int ch = 0; ch < 4; ++ch)
                boxPass(a.constScanLine(y) + ch, b.scanLine(y) + ch, w, 4, radius);
        for (int x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch)
                boxPass(b.constBits() + x * 4 + ch, a.bits() + x * 4 + ch, h, rowBytes, radius);
    }
    return a;
}

QPainterPath insetTriangle(QPointF a, QPointF b, QPointF c, qreal cornerRadius)
{
    const qreal la = QLineF(b, c).length();
    const qreal lb = QLineF(a, c).length();
    const qreal lc = QLineF(a, b).length();
    const qreal perimeter = la + lb + lc;
    const QPointF incentre = (a * la + b * lb + c * lc) / perimeter;
    const qreal s = perimeter / 2;
    // Heron's formula gives inradius = area / s; for a 3-4-5 triangle, s = 6 and sqrt(3 * 2 * 1 /
    // 6) = 1.
    const qreal inradius = qSqrt((s - la) * (s - lb) * (s - lc) / s);
    // Each edge lies inradius from the incentre, so scaling by k moves every edge inwards by
    // exactly cornerRadius.
    const qreal k = (inradius - cornerRadius) / inradius;

    QPainterPath path;
    path.moveTo(incentre + (a - incentre) * k);
    path.lineTo(incentre + (b - incentre) * k);
    path.lineTo(incentre + (c - incentre) * k);
    path.closeSubpath();
    return path;
}

} // namespace artwork
