#include "PathGeometry.h"

#include <QPointF>
#include <QVarLengthArray>
#include <QtMath>

#include <charconv>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// Adds to `path` the elliptical arc from its current point to `to` as SVG draws it: of the two
// ellipses of radii rx and ry, turned by `degrees`, that pass through both points, and of the two
// arcs on each, the one chosen by the flags (`largeArc`: the one of more than 180°; `sweep`: the
// one that runs in the direction of growing angles, clockwise on screen). Radii too small to reach
// from one point to the other grow in proportion until they just do; a radius of zero gives a line.
void ArcTo(QPainterPath &path, double rx, double ry, double degrees, bool largeArc, bool sweep, QPointF to)
{
    const QPointF from = path.currentPosition();
    if (from == to) {
        return;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }

    // The start point relative to the middle of the chord, in the ellipse's own axes.
    const double cosPhi = std::cos(qDegreesToRadians(degrees));
    const double sinPhi = std::sin(qDegreesToRadians(degrees));
    const QPointF half = (from - to) / 2;
    const double x1 = cosPhi * half.x() + sinPhi * half.y();
    const double y1 = -sinPhi * half.x() + cosPhi * half.y();
    const double reach = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (reach > 1) {
        rx *= std::sqrt(reach);
        ry *= std::sqrt(reach);
    }

    // The centre, first in those axes, then on the page.
    const double rx2y2 = rx * rx * y1 * y1, ry2x2 = ry * ry * x1 * x1;
    double factor = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx2y2 - ry2x2) / (rx2y2 + ry2x2)));
    if (largeArc == sweep) {
        factor = -factor;
    }
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const QPointF centre = QPointF(cosPhi * cx1 - sinPhi * cy1, sinPhi * cx1 + cosPhi * cy1) + (from + to) / 2;

    // The angles on the unit circle that the ellipse is scaled and turned from.
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    double span = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx) - start;
    if (sweep && span < 0) {
        span += 2 * std::numbers::pi;
    } else if (!sweep && span > 0) {
        span -= 2 * std::numbers::pi;
    }

    // One cubic Bézier for each quarter turn or less.
    const auto onPage = [&](double x, double y) {
        return centre + QPointF(cosPhi * rx * x - sinPhi * ry * y, sinPhi * rx * x + cosPhi * ry * y);
    };
    const int segments = std::max(1, int(std::ceil(std::abs(span) / (std::numbers::pi / 2) - 1e-9)));
    const double step = span / segments;
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    double angle = start;
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle), s0 = std::sin(angle), c1 = std::cos(next), s1 = std::sin(next);
        path.cubicTo(onPage(c0 - handle * s0, s0 + handle * c0), onPage(c1 + handle * s1, s1 - handle * c1),
            i + 1 == segments ? to : onPage(c1, s1));
        angle = next;
    }
}

class PathDataReader
{
public:
    explicit PathDataReader(QStringView data)
        : m_data(data)
    {
    }

    std::optional<QPainterPath> Read(QString *error)
    {
        QPainterPath path;
        QChar command;
        bool figureOpen = false;
        SkipSeparators();
        while (m_pos < m_data.size()) {
            const QChar c = m_data[m_pos];
            if (c.isLetter()) {
                command = c;
                ++m_pos;
            } else if (command.isNull() || command == u'Z') {
                return Fail(error, u"a command letter was expected"_s);
            }
            // Else the previous command repeats with a new set of coordinates.

            switch (command.unicode()) {
            case u'M': {
                const auto p = ReadPoint();
                if (!p) {
                    return Fail(error, u"M needs a point"_s);
                }
                path.moveTo(*p);
                figureOpen = true;
                command = u'L'; // further points of an M are lines
                break;
            }
            case u'L': {
                const auto p = ReadPoint();
                if (!p || !figureOpen) {
                    return Fail(error, figureOpen ? u"L needs a point"_s : u"L before M"_s);
                }
                path.lineTo(*p);
                break;
            }
            case u'C': {
                const auto c1 = ReadPoint();
                const auto c2 = c1 ? ReadPoint() : std::nullopt;
                const auto end = c2 ? ReadPoint() : std::nullopt;
                if (!end || !figureOpen) {
                    return Fail(error, figureOpen ? u"C needs three points"_s : u"C before M"_s);
                }
                path.cubicTo(*c1, *c2, *end);
                break;
            }
            case u'A': {
                const auto rx = ReadNumber();
                const auto ry = rx ? ReadNumber() : std::nullopt;
                const auto rotation = ry ? ReadNumber() : std::nullopt;
                const auto largeArc = rotation ? ReadFlag() : std::nullopt;
                const auto sweep = largeArc ? ReadFlag() : std::nullopt;
                const auto end = sweep ? ReadPoint() : std::nullopt;
                if (!end || !figureOpen) {
                    return Fail(
                        error, figureOpen ? u"A needs radii, a rotation, two flags and a point"_s : u"A before M"_s);
                }
                ArcTo(path, *rx, *ry, *rotation, *largeArc, *sweep, *end);
                break;
            }
            case u'Z':
                if (!figureOpen) {
                    return Fail(error, u"Z before M"_s);
                }
                path.closeSubpath();
                break;
            default:
                return Fail(error, u"unknown command '%1'"_s.arg(command));
            }
            SkipSeparators();
        }
        return path;
    }

private:
    std::optional<QPainterPath> Fail(QString *error, const QString &reason) const
    {
        if (error) {
            *error = u"%1 at position %2"_s.arg(reason).arg(m_pos);
        }
        return std::nullopt;
    }

    void SkipSeparators()
    {
        while (m_pos < m_data.size() && (m_data[m_pos].isSpace() || m_data[m_pos] == u',')) {
            ++m_pos;
        }
    }

    std::optional<double> ReadNumber()
    {
        SkipSeparators();
        const qsizetype start = m_pos;
        auto digits = [this] {
            const qsizetype from = m_pos;
            while (m_pos < m_data.size() && m_data[m_pos] >= u'0' && m_data[m_pos] <= u'9') {
                ++m_pos;
            }
            return m_pos - from;
        };
        if (m_pos < m_data.size() && (m_data[m_pos] == u'-' || m_data[m_pos] == u'+')) {
            ++m_pos;
        }
        qsizetype mantissa = digits();
        if (m_pos < m_data.size() && m_data[m_pos] == u'.') {
            ++m_pos;
            mantissa += digits();
        }
        if (mantissa == 0) {
            m_pos = start;
            return std::nullopt;
        }
        if (m_pos < m_data.size() && (m_data[m_pos] == u'e' || m_data[m_pos] == u'E')) {
            const qsizetype exponentStart = m_pos++;
            if (m_pos < m_data.size() && (m_data[m_pos] == u'-' || m_data[m_pos] == u'+')) {
                ++m_pos;
            }
            if (digits() == 0) {
                m_pos = exponentStart; // an 'e' without digits is not part of the number
            }
        }
        // What was read is ASCII: convert it without QString's locale machinery, which costs ten
        // times as much (std::from_chars takes no '+').
        QVarLengthArray<char, 32> text;
        for (qsizetype i = m_data[start] == u'+' ? start + 1 : start; i < m_pos; ++i) {
            text.append(char(m_data[i].unicode()));
        }
        double value = 0;
        if (std::from_chars(text.begin(), text.end(), value).ec != std::errc()) {
            m_pos = start;
            return std::nullopt;
        }
        return value;
    }

    // An arc's flag: one digit, 0 or 1, which needs nothing to part it from what follows.
    std::optional<bool> ReadFlag()
    {
        SkipSeparators();
        if (m_pos < m_data.size() && (m_data[m_pos] == u'0' || m_data[m_pos] == u'1')) {
            return m_data[m_pos++] == u'1';
        }
        return std::nullopt;
    }

    std::optional<QPointF> ReadPoint()
    {
        const auto x = ReadNumber();
        const auto y = x ? ReadNumber() : std::nullopt;
        if (!y) {
            return std::nullopt;
        }
        return QPointF(*x, *y);
    }

    QStringView m_data;
    qsizetype m_pos = 0;
};

} // namespace

PathGeometry::PathGeometry(QString data, QPainterPath path, QObject *parent)
    : QObject(parent)
    , m_data(std::move(data))
    , m_path(std::move(path))
{
}

std::unique_ptr<PathGeometry> PathGeometry::Parse(const QString &data, QObject *parent)
{
    auto path = ParsePathData(data);
    if (!path) {
        return nullptr;
    }
    return std::unique_ptr<PathGeometry>(new PathGeometry(data, std::move(*path), parent));
}

std::optional<QPainterPath> PathGeometry::ParsePathData(QStringView data, QString *error)
{
    return PathDataReader(data).Read(error);
}

} // namespace Korvane::Kit
