#include "VectorGlyph.h"

#include "PathGeometry.h"

#include <QMatrix4x4>
#include <QPainter>
#include <QPen>
#include <QQuickWindow>
#include <QSGTransformNode>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Korvane::Kit {

namespace {

// Sets `member` to `value` and repaints; true when it changed.
template <typename T> bool Assign(QQuickItem *item, T &member, const T &value)
{
    if (member == value) {
        return false;
    }
    member = value;
    item->update();
    return true;
}

// How far apart two coordinates (in device pixels) may be and still count as one.
constexpr qreal Tolerance = 1e-6;

// Where a stroke `width` device pixels wide (a whole number, or 0 for a fill's edge) covers whole
// pixels near `centre`: an odd width centred on a pixel's centre, an even one on a pixel's edge.
// A stroke that lay within [0, extent] (give or take the half pixel the image may have been moved
// by) goes inwards when the nearest place would take it over an edge.
qreal SnapStem(qreal centre, qreal width, qreal idealWidth, qreal extent)
{
    const qreal phase = std::fmod(width, 2) == 1 ? 0.5 : 0;
    qreal snapped = std::floor(centre - phase + 0.5) + phase;
    const qreal half = width / 2;
    const bool inside
        = centre - idealWidth / 2 >= -0.5 - Tolerance && centre + idealWidth / 2 <= extent + 0.5 + Tolerance;
    if (inside && snapped - half < -Tolerance && snapped + 1 + half <= extent + Tolerance) {
        snapped += 1;
    } else if (inside && snapped + half > extent + Tolerance && snapped - 1 - half >= -Tolerance) {
        snapped -= 1;
    }
    return snapped;
}

// Moves coordinates along one axis: each stem to its snapped place, what lies between two stems
// stretched between their new places, what lies beyond the outermost ones along with them.
class AxisHint
{
public:
    AxisHint(std::vector<qreal> stems, qreal width, qreal idealWidth, qreal extent)
    {
        std::sort(stems.begin(), stems.end());
        for (const qreal stem : stems) {
            if (m_moves.empty() || stem - m_moves.back().first > Tolerance) {
                // Snapping keeps the order; going inwards at an edge must not undo it.
                const qreal snapped = SnapStem(stem, width, idealWidth, extent);
                m_moves.emplace_back(stem, m_moves.empty() ? snapped : std::max(snapped, m_moves.back().second));
            }
        }
    }

    qreal operator()(qreal value) const
    {
        if (m_moves.empty()) {
            return value;
        }
        if (value <= m_moves.front().first) {
            return value + m_moves.front().second - m_moves.front().first;
        }
        if (value >= m_moves.back().first) {
            return value + m_moves.back().second - m_moves.back().first;
        }
        const auto next = std::upper_bound(m_moves.begin(), m_moves.end(), value,
            [](qreal v, const std::pair<qreal, qreal> &move) { return v < move.first; });
        const auto &[from1, to1] = *next;
        const auto &[from0, to0] = *(next - 1);
        return to0 + (value - from0) / (from1 - from0) * (to1 - to0);
    }

private:
    std::vector<std::pair<qreal, qreal>> m_moves; // stem -> snapped, in order
};

// A path hinted to the pixel grid, and the width to stroke it with.
struct Hinted
{
    QPainterPath path;
    qreal width;
};

// `path` (in device pixels, on an image of `extent`) with its straight horizontal and vertical
// segments of a device pixel or more snapped (see SnapStem) for a stroke `idealWidth` wide rounded
// to whole pixels (at least one, a tie to the even width: a glyph centred on a pixel's edge, as
// one of an even size is, keeps its lines there), and the rest moved along with them. A path
// without such segments has nothing to gain from a rounded width and is left as it is.
Hinted HintToPixels(const QPainterPath &path, qreal idealWidth, QSizeF extent)
{
    std::vector<qreal> xs;
    std::vector<qreal> ys;
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPainterPath::Element to = path.elementAt(i);
        if (to.type != QPainterPath::LineToElement) {
            continue;
        }
        const QPainterPath::Element from = path.elementAt(i - 1); // where the segment starts
        const qreal dx = std::abs(to.x - from.x);
        const qreal dy = std::abs(to.y - from.y);
        if (dx <= Tolerance && dy >= 1) {
            xs.push_back(to.x);
        } else if (dy <= Tolerance && dx >= 1) {
            ys.push_back(to.y);
        }
    }
    if (xs.empty() && ys.empty()) {
        return { path, idealWidth };
    }
    const qreal width = idealWidth > 0 ? std::max<qreal>(1, std::nearbyint(idealWidth)) : 0;
    const AxisHint hintX(std::move(xs), width, idealWidth, extent.width());
    const AxisHint hintY(std::move(ys), width, idealWidth, extent.height());
    QPainterPath snapped = path;
    for (int i = 0; i < snapped.elementCount(); ++i) {
        const QPainterPath::Element element = snapped.elementAt(i);
        snapped.setElementPositionAt(i, hintX(element.x), hintY(element.y));
    }
    return { snapped, width };
}

} // namespace

VectorGlyph::VectorGlyph(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void VectorGlyph::SetPath(const QString &data)
{
    if (data == m_data) {
        return;
    }
    m_data = data;
    QString error;
    m_path = PathGeometry::ParsePathData(data, &error).value_or(QPainterPath());
    if (!error.isEmpty()) {
        qWarning("VectorGlyph: cannot draw the path \"%ls\": %ls", qUtf16Printable(data), qUtf16Printable(error));
    }
    update();
    Q_EMIT pathChanged();
}

void VectorGlyph::SetViewSize(const QSizeF &size)
{
    const QSizeF before = ViewSize();
    m_viewSize = size;
    if (ViewSize() != before) {
        update();
        Q_EMIT viewSizeChanged();
    }
}

void VectorGlyph::SetStrokeColor(const QColor &color)
{
    if (Assign(this, m_strokeColor, color)) {
        Q_EMIT strokeColorChanged();
    }
}

void VectorGlyph::SetStrokeWidth(qreal width)
{
    if (Assign(this, m_strokeWidth, width)) {
        Q_EMIT strokeWidthChanged();
    }
}

void VectorGlyph::SetFill(const QColor &color)
{
    if (Assign(this, m_fill, color)) {
        Q_EMIT fillChanged();
    }
}

void VectorGlyph::SetCapStyle(CapStyle style)
{
    if (Assign(this, m_capStyle, style)) {
        Q_EMIT capStyleChanged();
    }
}

void VectorGlyph::SetJoinStyle(JoinStyle style)
{
    if (Assign(this, m_joinStyle, style)) {
        Q_EMIT joinStyleChanged();
    }
}

void VectorGlyph::paint(QPainter *painter)
{
    const QSizeF box = ViewSize();
    if (m_path.isEmpty() || box.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, antialiasing());
    // From the box to the pixels of the painted image, which the scene lays m_pixelOffset away
    // from the item's place (see updatePaintNode).
    const QTransform toItem = QTransform::fromScale(width() / box.width(), height() / box.height());
    const QTransform toImage = painter->worldTransform();
    const QTransform toPixels = toItem * toImage * QTransform::fromTranslate(m_pixelOffset.x(), m_pixelOffset.y());
    QPen pen(Qt::NoPen);
    const bool drawsStroke = m_strokeWidth > 0 && m_strokeColor.alpha() > 0;
    const auto strokePen = [this](qreal width) {
        return QPen(m_strokeColor, width, Qt::SolidLine, Qt::PenCapStyle(m_capStyle), Qt::PenJoinStyle(m_joinStyle));
    };
    QPainterPath path = m_path;
    if (toPixels.type() <= QTransform::TxScale && qFuzzyCompare(toPixels.m11(), toPixels.m22())) {
        const qreal idealWidth = std::max<qreal>(m_strokeWidth, 0) * toPixels.m11();
        const QSizeF extent(width() * toImage.m11(), height() * toImage.m22());
        const Hinted hinted = HintToPixels(toPixels.map(m_path), idealWidth, extent);
        path = hinted.path;
        painter->setWorldTransform(QTransform());
        if (drawsStroke) {
            pen = strokePen(hinted.width);
        }
    } else {
        painter->setWorldTransform(toPixels);
        if (drawsStroke) {
            pen = strokePen(m_strokeWidth);
        }
    }
    painter->setPen(pen);
    painter->setBrush(m_fill);
    painter->drawPath(path);
}

QSGNode *VectorGlyph::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data)
{
    // The painted image sits under a node that moves it onto whole device pixels; paint() draws
    // the path that much the other way, so that it stays where the item puts it.
    auto *shift = static_cast<QSGTransformNode *>(oldNode);
    m_pixelOffset = PixelOffset();
    QSGNode *image = QQuickPaintedItem::updatePaintNode(shift ? shift->firstChild() : nullptr, data);
    if (!image) {
        delete shift; // an empty item: the image is gone
        return nullptr;
    }
    if (!shift) {
        shift = new QSGTransformNode;
    }
    if (image->parent() != shift) {
        shift->appendChildNode(image);
    }
    const qreal dpr = window()->effectiveDevicePixelRatio();
    QMatrix4x4 matrix;
    matrix.translate(float(-m_pixelOffset.x() / dpr), float(-m_pixelOffset.y() / dpr));
    shift->setMatrix(matrix);
    return shift;
}

QPointF VectorGlyph::PixelOffset() const
{
    const QQuickWindow *scene = window();
    if (!scene) {
        return {};
    }
    const QPointF origin = mapToScene(QPointF(0, 0));
    const QPointF across = mapToScene(QPointF(1, 0)) - origin;
    const QPointF down = mapToScene(QPointF(0, 1)) - origin;
    constexpr qreal slack = 1e-9;
    if (std::abs(across.x() - 1) > slack || std::abs(across.y()) > slack || std::abs(down.x()) > slack
        || std::abs(down.y() - 1) > slack) {
        return {};
    }
    const QPointF pixels = origin * scene->effectiveDevicePixelRatio();
    return { pixels.x() - std::floor(pixels.x() + 0.5), pixels.y() - std::floor(pixels.y() + 0.5) };
}

void VectorGlyph::WatchAncestors(const QQuickWindow *scene)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_ancestorConnections)) {
        disconnect(connection);
    }
    m_ancestorConnections.clear();
    // Out of a scene there is no pixel grid to follow. A view is built from the leaves up and
    // joins its window last, and is taken apart the same way: watched only while in a window,
    // the ancestors are walked once as the view is shown, not again as each of them is parented.
    if (!scene) {
        return;
    }
    for (QQuickItem *item = this; item; item = item->parentItem()) {
        for (const auto signal :
            { &QQuickItem::xChanged, &QQuickItem::yChanged, &QQuickItem::rotationChanged, &QQuickItem::scaleChanged }) {
            m_ancestorConnections.append(connect(item, signal, this, &VectorGlyph::CheckPixelOffset));
        }
        if (item != this) {
            m_ancestorConnections.append(connect(item, &QQuickItem::parentChanged, this, [this] {
                WatchAncestors(window());
                CheckPixelOffset();
            }));
        }
    }
}

void VectorGlyph::CheckPixelOffset()
{
    if (PixelOffset() != m_pixelOffset) {
        update();
    }
}

void VectorGlyph::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry); // repaints at the new size
    if (m_viewSize.isEmpty() && newGeometry.size() != oldGeometry.size()) {
        Q_EMIT viewSizeChanged();
    }
}

void VectorGlyph::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        WatchAncestors(window());
        CheckPixelOffset();
    } else if (change == ItemSceneChange) {
        WatchAncestors(value.window);
        CheckPixelOffset();
    }
}

} // namespace Korvane::Kit
