#include "PathGeometry.h"

#include <QPointF>
#include <QVarLengthArray>
#include <QtMath>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

namespace {

// The largest number path data may hold. Shapes are drawn in pixels or in the units of an icon's
// box; past a billion a number is a mistake, and refusing it keeps every square and sum the arc
// arithmetic makes far inside a double.
constexpr double MaxMagnitude = 1e9;
// The largest coordinate an arc's control points may reach (an arc with radii far unlike each
// other reaches far beyond its end points); QPainterPath stores none past 1e128.
constexpr double MaxDrawnMagnitude = 1e100;

// Adds to `path` the elliptical arc from its current point to `to` as SVG draws it: of the two
// ellipses of radii rx and ry, turned by `degrees`, that pass through both points, and of the two
// arcs on each, the one chosen by the flags (`largeArc`: the one of more than 180°; `sweep`: the
// one that runs in the direction of growing angles, clockwise on screen). Radii too small to reach
// from one point to the other grow in proportion until they just do; a radius of zero gives a line.
//
// Returns false, adding nothing, when the arc has no finite shape within MaxMagnitude: radii so
// unlike each other or the chord that the ellipse reaches beyond what a double holds.
bool ArcTo(QPainterPath &path, double rx, double ry, double degrees, bool largeArc, bool sweep, QPointF to)
{
    const QPointF from = path.currentPosition();
    if (from == to) {
        return true;
    }
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return true;
    }

    // The start point relative to the middle of the chord, in the ellipse's own axes.
    const double cosPhi = std::cos(qDegreesToRadians(degrees));
    const double sinPhi = std::sin(qDegreesToRadians(degrees));
    const QPointF half = (from - to) / 2;
    const double x1 = cosPhi * half.x() + sinPhi * half.y();
    const double y1 = -sinPhi * half.x() + cosPhi * half.y();
    // How far the end lies in radii; past 1 the radii grow to just reach it, and the centre is
    // then the middle of the chord. Taken as a hypotenuse, so that no square of a tiny radius
    // underflows to zero.
    const double reach = std::hypot(x1 / rx, y1 / ry);
    if (!std::isfinite(reach)) {
        return false;
    }
    double factor = 0;
    if (reach >= 1) {
        rx *= reach;
        ry *= reach;
    } else {
        // The centre, first in those axes, then on the page.
        const double rx2y2 = rx * rx * y1 * y1, ry2x2 = ry * ry * x1 * x1;
        factor = std::sqrt(std::max(0.0, (rx * rx * ry * ry - rx2y2 - ry2x2) / (rx2y2 + ry2x2)));
        if (largeArc == sweep) {
            factor = -factor;
        }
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

    // The radii are within bounds and the span within two turns once the centre is finite; the
    // whole arc is checked before any of it is added.
    if (!std::isfinite(centre.x()) || !std::isfinite(centre.y()) || !std::isfinite(span)) {
        return false;
    }

    // One cubic Bézier for each quarter turn or less.
    const auto onPage = [&](double x, double y) {
        return centre + QPointF(cosPhi * rx * x - sinPhi * ry * y, sinPhi * rx * x + cosPhi * ry * y);
    };
    const int segments = std::max(1, int(std::ceil(std::abs(span) / (std::numbers::pi / 2) - 1e-9)));
    const double step = span / segments;
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    QVarLengthArray<QPointF, 12> points;
    double angle = start;
    for (int i = 0; i < segments; ++i) {
        const double next = angle + step;
        const double c0 = std::cos(angle), s0 = std::sin(angle), c1 = std::cos(next), s1 = std::sin(next);
        points.append(onPage(c0 - handle * s0, s0 + handle * c0));
        points.append(onPage(c1 + handle * s1, s1 - handle * c1));
        points.append(i + 1 == segments ? to : onPage(c1, s1));
        angle = next;
    }
    // QPainterPath drops, with a warning, any point it cannot store.
    const bool drawable = std::all_of(points.cbegin(), points.cend(), [](QPointF point) {
        return std::abs(point.x()) <= MaxDrawnMagnitude && std::abs(point.y()) <= MaxDrawnMagnitude;
    });
    if (!drawable) {
        return false;
    }
    for (qsizetype i = 0; i < points.size(); i += 3) {
        path.cubicTo(points[i], points[i + 1], points[i + 2]);
    }
    return true;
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
                if (!ArcTo(path, *rx, *ry, *rotation, *largeArc, *sweep, *end)) {
                    return Fail(error, u"A cannot be drawn with these radii"_s);
                }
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
            *error = u"%1 at position %2"_s.arg(m_outOfRange ? u"number out of range"_s : reason).arg(m_pos);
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
        const std::errc result = std::from_chars(text.begin(), text.end(), value).ec;
        if (result == std::errc::result_out_of_range && !IsLarge(text)) {
            // Closer to zero than a double can hold: zero, as near as a double gets.
            return 0.0;
        }
        if (result == std::errc::result_out_of_range || (result == std::errc() && std::abs(value) > MaxMagnitude)) {
            m_pos = start;
            m_outOfRange = true;
            return std::nullopt;
        }
        if (result != std::errc()) {
            m_pos = start;
            return std::nullopt;
        }
        return value;
    }

    // Whether the number `text` (digits with a point and an exponent, read already) is 1 or more
    // in size, by the place of its first non-zero digit moved by its exponent.
    static bool IsLarge(const QVarLengthArray<char, 32> &text)
    {
        qint64 integerDigits = 0; // from the first non-zero one
        qint64 leadingFractionZeros = 0;
        bool point = false;
        bool nonZero = false;
        qsizetype i = 0;
        for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
            if (text[i] == '.') {
                point = true;
            } else if (text[i] >= '0' && text[i] <= '9') {
                nonZero = nonZero || text[i] != '0';
                if (point && !nonZero) {
                    ++leadingFractionZeros;
                } else if (!point && nonZero) {
                    ++integerDigits;
                }
            }
        }
        // Past a billion either way, the exponent's size no longer matters.
        qint64 exponent = 0;
        bool negative = false;
        for (++i; i < text.size(); ++i) {
            if (text[i] == '-') {
                negative = true;
            } else if (text[i] >= '0' && text[i] <= '9') {
                exponent = std::min<qint64>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
            }
        }
        const qint64 place = integerDigits > 0 ? integerDigits - 1 : -(leadingFractionZeros + 1);
        return nonZero && place + (negative ? -exponent : exponent) >= 0;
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
    // Set when the last number failed to read for its size rather than its form.
    bool m_outOfRange = false;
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
