#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

// A small vector glyph: path data (see PathGeometry) stroked, and filled if asked, in a
// coordinate box scaled to the item's size.
//
//   VectorGlyph {
//       width: 18; height: 18
//       viewSize: Qt.size(24, 24)         // drawn on a 24-unit grid
//       path: "M 12 1.5 L 12 3.5 M 12 7.5 A 4.5 4.5 0 1 1 11.99 7.5 Z"
//       strokeColor: control.foregroundColor
//       strokeWidth: 2                    // in the box's units
//       capStyle: VectorGlyph.RoundCap
//   }
//
// Properties: `path`; `viewSize` (by default the item's size; reset goes back to it);
// `strokeColor` (black), `strokeWidth` (1; 0 draws no stroke), `fill` (transparent),
// `capStyle` (SquareCap, FlatCap, RoundCap) and `joinStyle` (BevelJoin, MiterJoin, RoundJoin), as
// QPainter draws them. Path data that cannot be read draws nothing and is reported as a warning.
// Antialiased unless told otherwise; screen readers do not see it and it takes no input.
//
// It is painted at the display's pixel density and hinted to its pixel grid, so that thin lines
// stay sharp at any scale. Every straight horizontal or vertical segment at least a device pixel
// long moves, by half a device pixel at most, so that its stroke covers whole pixels: the stroke
// width is rounded to whole device pixels (at least one, a tie to the even width), an odd width
// centred on a pixel's centre and an even one on a pixel's edge; where the item's edge would cut
// a stroke so placed, it goes the other way, inwards. The rest of the path follows those lines,
// stretched or moved between and beyond them, so that curves and slanted lines keep their place
// against the straight ones. A path without such lines (only slants and curves, which no pixel
// grid makes sharp) keeps its stroke width. The painted image itself is laid on whole device
// pixels wherever the item sits (at 150 % an odd position falls on half a pixel), with what it
// shows kept where the item puts it. Boxes scaled unevenly across and down, and items rotated or
// scaled (while an animation turns them), are drawn as they come.
class VectorGlyph : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ Path WRITE SetPath NOTIFY pathChanged)
    Q_PROPERTY(QSizeF viewSize READ ViewSize WRITE SetViewSize RESET ResetViewSize NOTIFY viewSizeChanged)
    Q_PROPERTY(QColor strokeColor READ StrokeColor WRITE SetStrokeColor NOTIFY strokeColorChanged)
    Q_PROPERTY(qreal strokeWidth READ StrokeWidth WRITE SetStrokeWidth NOTIFY strokeWidthChanged)
    // The path's fill (QQuickPaintedItem's own fillColor, the whole item's background, stays
    // transparent).
    Q_PROPERTY(QColor fill READ Fill WRITE SetFill NOTIFY fillChanged)
    Q_PROPERTY(CapStyle capStyle READ GetCapStyle WRITE SetCapStyle NOTIFY capStyleChanged)
    Q_PROPERTY(JoinStyle joinStyle READ GetJoinStyle WRITE SetJoinStyle NOTIFY joinStyleChanged)

public:
    enum CapStyle { FlatCap = Qt::FlatCap, SquareCap = Qt::SquareCap, RoundCap = Qt::RoundCap };
    Q_ENUM(CapStyle)
    enum JoinStyle { MiterJoin = Qt::MiterJoin, BevelJoin = Qt::BevelJoin, RoundJoin = Qt::RoundJoin };
    Q_ENUM(JoinStyle)

    explicit VectorGlyph(QQuickItem *parent = nullptr);

    [[nodiscard]] QString Path() const { return m_data; }
    void SetPath(const QString &data);

    [[nodiscard]] QSizeF ViewSize() const { return m_viewSize.isEmpty() ? size() : m_viewSize; }
    void SetViewSize(const QSizeF &size);
    void ResetViewSize() { SetViewSize(QSizeF()); }

    [[nodiscard]] QColor StrokeColor() const { return m_strokeColor; }
    void SetStrokeColor(const QColor &color);

    [[nodiscard]] qreal StrokeWidth() const { return m_strokeWidth; }
    void SetStrokeWidth(qreal width);

    [[nodiscard]] QColor Fill() const { return m_fill; }
    void SetFill(const QColor &color);

    [[nodiscard]] CapStyle GetCapStyle() const { return m_capStyle; }
    void SetCapStyle(CapStyle style);

    [[nodiscard]] JoinStyle GetJoinStyle() const { return m_joinStyle; }
    void SetJoinStyle(JoinStyle style);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void viewSizeChanged();
    void strokeColorChanged();
    void strokeWidthChanged();
    void fillChanged();
    void capStyleChanged();
    void joinStyleChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // How far the item's origin lies past the nearest device pixel corner, in device pixels
    // (each coordinate in (-0.5, 0.5]); zero while the item is not merely moved from the scene's
    // origin (rotated, scaled) or not in a window.
    [[nodiscard]] QPointF PixelOffset() const;
    // Follows the moves of the item and its ancestors, which change its offset to the pixel grid
    // of `scene` (none: nothing to follow).
    void WatchAncestors(const QQuickWindow *scene);
    void CheckPixelOffset();

    QString m_data;
    QPainterPath m_path;
    QSizeF m_viewSize; // empty: the item's size
    QColor m_strokeColor = Qt::black;
    qreal m_strokeWidth = 1;
    QColor m_fill = Qt::transparent;
    CapStyle m_capStyle = SquareCap;
    JoinStyle m_joinStyle = BevelJoin;
    QPointF m_pixelOffset; // PixelOffset() as last painted
    QList<QMetaObject::Connection> m_ancestorConnections;
};

} // namespace Korvane::Kit
