#include "glyphs.h"

#include "canvas.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace artwork {

namespace {

constexpr qreal kGrid = 24.0;

// Stop and pause share this body so they sit at the same size in a row.
const QRectF kSquare(4.0, 4.0, 16.0, 16.0);
constexpr qreal kSquareRadius = 3.75;

QPointF onCircle(QPointF centre, qreal radius, qreal degrees)
{
    // Screen angles: 0 is 3 o'clock and angles grow clockwise (y points down).
    const qreal t = qDegreesToRadians(degrees);
    return centre + QPointF(radius * qCos(t), radius * qSin(t));
}

void fillRoundedTriangle(QPainter &p, QPointF a, QPointF b, QPointF c, qreal radius)
{
    p.setPen(QPen(Qt::black, 2 * radius, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::black);
    p.drawPath(insetTriangle(a, b, c, radius));
}

void drawStart(QPainter &p)
{
    // Equilateral (side 20) pointing right; its rounded visible extent is
    // about 5..19.7 by 3.9..20.1, which reads centred next to the square.
    fillRoundedTriangle(p, {5.0, 2.0}, {5.0, 22.0}, {22.32, 12.0}, 2.6);
}

void drawStop(QPainter &p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(kSquare, kSquareRadius, kSquareRadius);
}

void drawPause(QPainter &p)
{
    drawStop(p);
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    constexpr qreal barWidth = 2.6;
    constexpr qreal barHeight = 8.4;
    constexpr qreal gap = 2.6;
    const qreal top = 12.0 - barHeight / 2;
    for (const qreal left : {12.0 - gap / 2 - barWidth, 12.0 + gap / 2})
        p.drawRoundedRect(QRectF(left, top, barWidth, barHeight), barWidth / 2, barWidth / 2);
}

// A circle whose quadrant handles are a little longer than a true circle's
// (0.5523), so it bulges slightly towards a square.
QPainterPath blob(QPointF c, qreal r, qreal handle)
{
    const qreal k = r * handle;
    QPainterPath path;
    path.moveTo(c.x() + r, c.y());
    path.cubicTo(c.x() + r, c.y() + k, c.x() + k, c.y() + r, c.x(), c.y() + r);
    path.cubicTo(c.x() - k, c.y() + r, c.x() - r, c.y() + k, c.x() - r, c.y());
    path.cubicTo(c.x() - r, c.y() - k, c.x() - k, c.y() - r, c.x(), c.y() - r);
    path.cubicTo(c.x() + k, c.y() - r, c.x() + r, c.y() - k, c.x() + r, c.y());
    path.closeSubpath();
    return path;
}

void drawRefresh(QPainter &p)
{
    const QPointF c(12.0, 12.0);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawPath(blob(c, 9.3, 0.575));

    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);

    // Clockwise arc from just above 3 o'clock round to just before
    // 12 o'clock, where the arrow head carries on along the tangent.
    constexpr qreal radius = 4.7;
    constexpr qreal width = 2.2;
    constexpr qreal tailAngle = -15.0;
    constexpr qreal headBaseAngle = -100.0;
    constexpr qreal headLength = 3.7;
    constexpr qreal headHalfWidth = 3.0;

    QPainterPath arc;
    const QRectF box(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius);
    // QPainterPath angles run counter-clockwise, hence the sign flips. The
    // round cap at the head end hides under the arrow head.
    arc.arcMoveTo(box, -tailAngle);
    arc.arcTo(box, -tailAngle, -(headBaseAngle + 360.0 - tailAngle));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(arc);

    const qreal t = qDegreesToRadians(headBaseAngle);
    const QPointF clockwise(-qSin(t), qCos(t));
    const QPointF base = onCircle(c, radius, headBaseAngle);
    fillRoundedTriangle(p,
                        onCircle(c, radius + headHalfWidth, headBaseAngle),
                        onCircle(c, radius - headHalfWidth, headBaseAngle),
                        base + headLength * clockwise,
                        0.4);
}

} // namespace

QString glyphName(Glyph glyph)
{
    switch (glyph) {
    case Glyph::Start:
        return QStringLiteral("start");
    case Glyph::Pause:
        return QStringLiteral("pause");
    case Glyph::Stop:
        return QStringLiteral("stop");
    case Glyph::Refresh:
        return QStringLiteral("refresh");
    }
    return {};
}

QImage renderGlyph(Glyph glyph, int size, QColor colour)
{
    QImage coverage = blankCanvas(size, size);
    {
        QPainter p(&coverage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / kGrid, size / kGrid);
        switch (glyph) {
        case Glyph::Start:
            drawStart(p);
            break;
        case Glyph::Pause:
            drawPause(p);
            break;
        case Glyph::Stop:
            drawStop(p);
            break;
        case Glyph::Refresh:
            drawRefresh(p);
            break;
        }
    }
    return tinted(coverage, colour);
}

} // namespace artwork
