#pragma once

#include <QObject>
#include <QPainterPath>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace Korvane::Kit {

// A shape given in the vector path syntax of SVG and XAML geometries: absolute move (M), line
// (L), cubic Bézier (C), elliptical arc (A rx ry rotation large-arc sweep x y) and close (Z)
// commands, with numbers separated by commas or white space. A command letter may be left out
// when it repeats; coordinates after M continue as lines. Arcs are drawn as SVG draws them (radii
// too small to reach the end point grow until they do, a zero radius gives a line) and are kept
// as cubic Béziers, a quarter turn or less each.
//
// QML sees `data` (hand it to a VectorGlyph to draw it) and `bounds`.
class PathGeometry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PathGeometry objects come from resources")
    Q_PROPERTY(QString data READ Data CONSTANT)
    Q_PROPERTY(QRectF bounds READ Bounds CONSTANT)

public:
    // The geometry of `data`, or null when it is not valid path data.
    [[nodiscard]] static std::unique_ptr<PathGeometry> Parse(const QString &data, QObject *parent = nullptr);
    // The path of `data`, or nothing when it is not valid path data; `error` then says why.
    [[nodiscard]] static std::optional<QPainterPath> ParsePathData(QStringView data, QString *error = nullptr);

    [[nodiscard]] QString Data() const { return m_data; }
    [[nodiscard]] const QPainterPath &Path() const { return m_path; }
    [[nodiscard]] QRectF Bounds() const { return m_path.boundingRect(); }

private:
    PathGeometry(QString data, QPainterPath path, QObject *parent);

    QString m_data;
    QPainterPath m_path;
};

} // namespace Korvane::Kit
