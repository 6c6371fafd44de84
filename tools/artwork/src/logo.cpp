#include "logo.h"

#include "canvas.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace artwork {

namespace {

// Everything below is in design units: a 398 x 398 square.
const QPointF kCentre(199.0, 195.0);
constexpr qreal kBadgeRadius = 180.0;
constexpr qreal kShadowDrop = 5.0;
constexpr qreal kShadowBlur = 7.0;

struct Segment
{
    qreal startDegrees; // screen angle, clockwise from 3 o'clock
    qreal spanDegrees;
    QColor light;
    QColor deep;
};

QRectF circleBox(QPointF c, qreal r)
{
    return {c.x() - r, c.y() - r, 2 * r, 2 * r};
}

void drawShadow(QImage &target, qreal scale)
{
    QImage shadow = blankCanvas(target.width(), target.height());
    {
        QPainter p(&shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(scale, scale);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(16, 24, 40, 70));
        p.drawEllipse(circleBox(kCentre + QPointF(0, kShadowDrop), kBadgeRadius - 1.0));
    }
    const int blurRadius = qMax(1, int(std::lround(kShadowBlur * scale)));
    QPainter p(&target);
    p.drawImage(0, 0, blurred(shadow, blurRadius));
}

void drawBadge(QPainter &p)
{
    QLinearGradient face(0, kCentre.y() - kBadgeRadius, 0, kCentre.y() + kBadgeRadius);
    face.setColorAt(0.0, QColor(0xff, 0xff, 0xff));
    face.setColorAt(1.0, QColor(0xf0, 0xf3, 0xf7));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(circleBox(kCentre, kBadgeRadius));

    // A hairline rim so the badge still has an edge on white pages.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xd3, 0xd9, 0xe1), 2.5));
    p.drawEllipse(circleBox(kCentre, kBadgeRadius - 1.25));
}

QPointF polar(qreal r, qreal degrees)
{
    const qreal t = qDegreesToRadians(degrees);
    return kCentre + QPointF(r * qCos(t), r * qSin(t));
}

// A stroke along a circle that swells from `tailWidth` to `headWidth`,
// rounded at both ends: the outline is walked out along one side of the
// centre line, round the head, back along the other side and round the tail.
QPainterPath swoosh(qreal radius, qreal startDegrees, qreal spanDegrees, qreal tailWidth,
                    qreal headWidth)
{
    constexpr int steps = 240;
    constexpr int capSteps = 48;
    const auto halfWidth = [&](qreal t) {
        // Eases in so the tail stays slim for a while before it swells.
        const qreal e = t * t * (3 - 2 * t);
        return (tailWidth + (headWidth - tailWidth) * e) / 2;
    };
    const auto angleAt = [&](qreal t) { return startDegrees + spanDegrees * t; };

    QPainterPath path;
    for (int i = 0; i <= steps; ++i) {
        const qreal t = qreal(i) / steps;
        const QPointF p = polar(radius + halfWidth(t), angleAt(t));
        i == 0 ? path.moveTo(p) : path.lineTo(p);
    }
    const auto cap = [&](qreal t, qreal fromDegrees) {
        // Half circle round the centre-line point at t, starting on the
        // outer side and turning through 180 degrees.
        const QPointF mid = polar(radius, angleAt(t));
        const qreal hw = halfWidth(t);
        for (int i = 1; i < capSteps; ++i) {
            const qreal a = qDegreesToRadians(fromDegrees + 180.0 * i / capSteps);
            path.lineTo(mid + QPointF(hw * qCos(a), hw * qSin(a)));
        }
    };
    cap(1.0, angleAt(1.0));
    for (int i = steps; i >= 0; --i) {
        const qreal t = qreal(i) / steps;
        path.lineTo(polar(radius - halfWidth(t), angleAt(t)));
    }
    cap(0.0, angleAt(0.0) + 180.0);
    path.closeSubpath();
    return path;
}

// `scale` is pixels per design unit. Below about 64 px the slim tails would
// fade out, so they are held to a minimum pixel width and the heads grow.
void drawRing(QPainter &p, qreal scale)
{
    constexpr qreal minTailPixels = 1.6;
    const qreal smallness = std::clamp((64.0 - kLogoDesignSize * scale) / 48.0, 0.0, 1.0);
    const qreal tailWidth = std::max(10.0, minTailPixels / scale);
    const qreal headWidth = 46.0 * (1.0 + 0.45 * smallness);
    constexpr qreal ringRadius = 114.0;
    const Segment segments[] = {
        {-84.0, 108.0, QColor(0x5a, 0xa2, 0xe8), QColor(0x1b, 0x4f, 0xa0)}, // blue
        {36.0, 108.0, QColor(0x4c, 0xd3, 0xc2), QColor(0x0c, 0x86, 0x80)},  // teal
        {156.0, 108.0, QColor(0xfb, 0xc2, 0x6a), QColor(0xe9, 0x6d, 0x1f)}, // orange
    };
    p.setPen(Qt::NoPen);
    for (const Segment &s : segments) {
        QLinearGradient shade(polar(ringRadius, s.startDegrees),
                              polar(ringRadius, s.startDegrees + s.spanDegrees));
        shade.setColorAt(0.0, s.light);
        shade.setColorAt(1.0, s.deep);
        p.setBrush(shade);
        p.drawPath(swoosh(ringRadius, s.startDegrees, s.spanDegrees, tailWidth, headWidth));
    }
}

} // namespace

QImage renderLogo(int size)
{
    const qreal scale = qreal(size) / kLogoDesignSize;
    QImage image = blankCanvas(size, size);
    drawShadow(image, scale);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    drawBadge(p);
    drawRing(p, scale);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace artwork
