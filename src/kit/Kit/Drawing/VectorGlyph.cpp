#include "VectorGlyph.h"

#include "PathGeometry.h"

#include <QPainter>
#include <QPen>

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
    painter->scale(width() / box.width(), height() / box.height());
    QPen pen(Qt::NoPen);
    if (m_strokeWidth > 0 && m_strokeColor.alpha() > 0) {
        pen = QPen(
            m_strokeColor, m_strokeWidth, Qt::SolidLine, Qt::PenCapStyle(m_capStyle), Qt::PenJoinStyle(m_joinStyle));
    }
    painter->setPen(pen);
    painter->setBrush(m_fill);
    painter->drawPath(m_path);
}

void VectorGlyph::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry); // repaints at the new size
    if (m_viewSize.isEmpty() && newGeometry.size() != oldGeometry.size()) {
        Q_EMIT viewSizeChanged();
    }
}

} // namespace Korvane::Kit
