/*
 * Parses a small path-data language into a QPainterPath: absolute M, L, C and Z commands, with
 * numbers separated by spaces or commas. PathDataReader walks the text with a single cursor. Read
 * dispatches on the current command, while ReadPoint and ReadNumber consume coordinates and move
 * the cursor back on failure, so an error points at the bad spot. PathGeometry keeps the source
 * text and the parsed path together, and Parse returns one only for text that reads without error.
 */
#include "PathGeometry.h"

#include <QPointF>

using namespace Qt::StringLiterals;

namespace Kit {

namespace {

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
        // Empty data, or data made only of separators, gives an empty path rather than an error.
        while (m_pos < m_data.size()) {
            const QChar c = m_data[m_pos];
            // Only the capital letters M, L, C and Z are handled; lower-case letters and any other
            // letter reach the default case and fail.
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
                // Switching to L makes "M 0 0 10 0 10 10" add two lines after the move.
                command = u'L'; // further points of an M are lines
                break;
            }
            case u'L': {
                const auto p = ReadPoint();
                // figureOpen is set only by M and never cleared, so an L after a Z is accepted.
                if (!p || !figureOpen) {
                    return Fail(error, figureOpen ? u"L needs a point"_s : u"L before M"_s);
                }
                path.lineTo(*p);
                break;
            }
            case u'C': {
                const auto c1 = ReadPoint();
                // Each later point is read only if the one before it succeeded, so reading stops
                // at the first missing coordinate.
                const auto c2 = c1 ? ReadPoint() : std::nullopt;
                const auto end = c2 ? ReadPoint() : std::nullopt;
                if (!end || !figureOpen) {
                    return Fail(error, figureOpen ? u"C needs three points"_s : u"C before M"_s);
                }
                path.cubicTo(*c1, *c2, *end);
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
            // Separators after each command are skipped so that the loop condition sees the real
            // end of the text.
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
        // Commas and whitespace are interchangeable and may repeat, so "1,,2" reads as two
        // numbers.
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
            while (m_pos < m_data.size() && m_data[m_pos].isDigit()) {
                ++m_pos;
            }
            return m_pos - from;
        };
        // A sign can start a new number without a separator: "1-2" reads as 1 and then -2.
        if (m_pos < m_data.size() && (m_data[m_pos] == u'-' || m_data[m_pos] == u'+')) {
            ++m_pos;
        }
        // mantissa counts the digits on both sides of the point, so ".5" and "5." are numbers, but
        // "-" or "." on its own is not.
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
                // Moving back here leaves "1e" as the number 1 followed by the letter e, which
                // Read then rejects as an unknown command.
                m_pos = exponentStart; // an 'e' without digits is not part of the number
            }
        }
        bool ok = false;
        // The scanned text goes to QString's conversion; if that fails, the cursor goes back to
        // start.
        const double value = m_data.sliced(start, m_pos - start).toDouble(&ok);
        if (!ok) {
            m_pos = start;
            return std::nullopt;
        }
        return value;
    }

    std::optional<QPointF> ReadPoint()
    {
        const auto x = ReadNumber();
        // y is read only after x succeeds; if y fails, the cursor is left where y should have
        // begun.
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
    // The reason for a failure is not kept here; a caller that needs it can call ParsePathData
    // with an error string.
    auto path = ParsePathData(data);
    if (!path) {
        return nullptr;
    }
    // Both the original text and the parsed path are stored, so the geometry carries the data it
    // was read from.
    return std::unique_ptr<PathGeometry>(new PathGeometry(data, std::move(*path), parent));
}

std::optional<QPainterPath> PathGeometry::ParsePathData(QStringView data, QString *error)
{
    return PathDataReader(data).Read(error);
}

} // namespace Kit
