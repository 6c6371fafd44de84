#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QPointF>

namespace artwork {

// A cleared, premultiplied ARGB canvas. Always start from this: a fresh
// QImage holds whatever the allocator left there, which would make the
// output differ between runs.
QImage blankCanvas(int width, int height);

// Same coverage, one flat colour: every pixel gets `colour`'s RGB and the
// alpha of `coverage`. Returns straight (non-premultiplied) ARGB32, so the
// saved PNG holds the exact colour even in anti-aliased edge pixels.
QImage tinted(const QImage &coverage, QColor colour);

// Separable box blur run three times (close to a Gaussian), integer maths
// only so it is repeatable. Works on premultiplied ARGB32.
QImage blurred(const QImage &image, int radius);

// Path of triangle abc shrunk towards its incentre by `cornerRadius`.
// Filling it and stroking it with a round-joined pen of width
// 2 * cornerRadius gives triangle abc with its corners rounded by
// `cornerRadius` while keeping its edges where they were.
QPainterPath insetTriangle(QPointF a, QPointF b, QPointF c, qreal cornerRadius);

} // namespace artwork
