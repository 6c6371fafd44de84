/*
 * Tests a parser that turns path data made of absolute M, L, C, A and Z commands into a
 * QPainterPath, reporting failures through an error string that names a position. Elements
 * flattens a path into text so that valid input can be compared element by element. The arc rows
 * compare end point, midpoint and bounds within a tolerance, because arcs become curves. Further
 * rows check the exact out-of-range messages, and the Parse wrapper that keeps the source text and
 * its bounds.
 */
#include <Kit/Drawing/PathGeometry.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;

namespace {

// The path's elements as text, one "M x y", "L x y" or "C x1 y1 x2 y2 x y" each.
QStringList Elements(const QPainterPath &path)
{
    QStringList out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            // QString::arg on a double uses the 'g' format by default, so 1e9 prints as "1e+09"
            // and 0.25 as "0.25".
            out << u"M %1 %2"_s.arg(e.x).arg(e.y);
            break;
        case QPainterPath::LineToElement:
            out << u"L %1 %2"_s.arg(e.x).arg(e.y);
            break;
        // QPainterPath stores a cubic as a CurveToElement holding the first control point,
        // followed by two CurveToDataElements for the second control point and the end. So this
        // case reads both and steps past them with i += 2.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out << u"C %1 %2 %3 %4 %5 %6"_s.arg(e.x).arg(e.y).arg(c2.x).arg(c2.y).arg(end.x).arg(end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    return out;
}

} // namespace

class TestPathGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesValidData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QStringList>("elements");

        // Empty input parses successfully to an empty path rather than failing.
        QTest::newRow("empty") << u""_s << QStringList();
        QTest::newRow("line") << u"M1,2 L3,4"_s << QStringList { u"M 1 2"_s, u"L 3 4"_s };
        QTest::newRow("spaces instead of commas") << u"  M 1 2   L 3 4  "_s << QStringList { u"M 1 2"_s, u"L 3 4"_s };
        // Coordinates after M without a new command become line segments, the same way repeated
        // points after L do.
        QTest::newRow("further points of M are lines")
            << u"M0,0 5,0 5,5"_s << QStringList { u"M 0 0"_s, u"L 5 0"_s, u"L 5 5"_s };
        QTest::newRow("repeated L") << u"M0,0 L1,1 2,2"_s << QStringList { u"M 0 0"_s, u"L 1 1"_s, u"L 2 2"_s };
        QTest::newRow("curve") << u"M0,0 C1,2 3,4 5,6"_s << QStringList { u"M 0 0"_s, u"C 1 2 3 4 5 6"_s };
        QTest::newRow("repeated C") << u"M0,0 C1,1 2,2 3,3 4,4 5,5 6,6"_s
                                    << QStringList { u"M 0 0"_s, u"C 1 1 2 2 3 3"_s, u"C 4 4 5 5 6 6"_s };
        // A leading '+', a missing integer part, and 'e' or 'E' exponents are all read as numbers.
        // "1e1" becomes 10 and "2.5E-1" becomes 0.25.
        QTest::newRow("signs, decimals, exponents")
            << u"M-1.5,+2 L.5,-.25 L1e1,2.5E-1"_s << QStringList { u"M -1.5 2"_s, u"L 0.5 -0.25"_s, u"L 10 0.25"_s };
        // A command letter may follow a number directly. Z closes the figure with an explicit line
        // back to its start, which is why "L 1 1" appears.
        QTest::newRow("no separator before a command")
            << u"M1,1L2,2Z"_s << QStringList { u"M 1 1"_s, u"L 2 2"_s, u"L 1 1"_s };
        // A zero radius turns the arc into a straight line to its end point.
        QTest::newRow("arc with a zero radius is a line")
            << u"M0,0 A0,5 0 0 1 10,0"_s << QStringList { u"M 0 0"_s, u"L 10 0"_s };
        // An arc that ends where it starts adds no element, so the following L comes straight
        // after M.
        QTest::newRow("arc to its own start is left out")
            << u"M3,3 A5,5 0 0 1 3,3 L4,4"_s << QStringList { u"M 3 3"_s, u"L 4 4"_s };
        // Numbers that underflow a double are read as zero instead of being refused as out of
        // range.
        QTest::newRow("a number too small for a double is zero")
            << u"M1e-400,0 L1,-1e-400"_s << QStringList { u"M 0 0"_s, u"L 1 0"_s };
        // A magnitude of 1e9 is still accepted, while the out-of-range rows refuse -1.000001e9.
        QTest::newRow("the largest coordinate") << u"M-1e9,1e9"_s << QStringList { u"M -1e+09 1e+09"_s };
        // Each Z closes back to the start of its own figure, first (0,0) and then (5,5).
        QTest::newRow("two figures") << u"M0,0 L1,0 Z M5,5 L6,5 Z"_s
                                     << QStringList { u"M 0 0"_s, u"L 1 0"_s, u"L 0 0"_s, u"M 5 5"_s, u"L 6 5"_s,
                                            u"L 5 5"_s };
    }

    void parsesValidData()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, elements);
        QString error;
        // The result tests false on failure, and error then holds the message that QVERIFY2
        // prints.
        const auto path = Korvane::Kit::PathGeometry::ParsePathData(data, &error);
        QVERIFY2(path, qPrintable(error));
        QCOMPARE(Elements(*path), elements);
    }

    // The arc ends exactly at its end point; its middle and its bounds show which of the four arcs
    // through the two points it took, and how large and turned its ellipse is.
    void parsesArcs_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QPointF>("end");
        QTest::addColumn<QPointF>("middle");
        QTest::addColumn<QRectF>("bounds");

        // From (0,0) to (10,0) on a circle of radius 5: the upper or the lower half.
        const QPointF right(10, 0);
        QTest::newRow("half circle, sweep")
            << u"M0,0 A5,5 0 0 1 10,0"_s << right << QPointF(5, -5) << QRectF(0, -5, 10, 5);
        QTest::newRow("half circle, no sweep")
            << u"M0,0 A5,5 0 0 0 10,0"_s << right << QPointF(5, 5) << QRectF(0, 0, 10, 5);
        // Radius 1 cannot span a chord of 10, so the radii grow to 5, the smallest circle that
        // reaches, and the result matches the radius-5 row.
        QTest::newRow("radii too small grow")
            << u"M0,0 A1,1 0 0 1 10,0"_s << right << QPointF(5, -5) << QRectF(0, -5, 10, 5);
        QTest::newRow("negative radii count as positive")
            << u"M0,0 A-5,-5 0 0 1 10,0"_s << right << QPointF(5, -5) << QRectF(0, -5, 10, 5);
        // From (0,5) to (5,0) on a circle of radius 5: centred at (5,5) or at (0,0).
        const QPointF top(5, 0);
        // d = 5/√2 ≈ 3.536 is the offset of a 45-degree point on a radius-5 circle. Each midpoint
        // is such a point from centre (5,5) for the quarter arcs, or from (0,0) for the
        // three-quarter arcs with their 10 by 10 bounds.
        const qreal d = 5 / std::sqrt(2.0);
        QTest::newRow("small arc, sweep")
            << u"M0,5 A5,5 0 0 1 5,0"_s << top << QPointF(5 - d, 5 - d) << QRectF(0, 0, 5, 5);
        QTest::newRow("small arc, no sweep") << u"M0,5 A5,5 0 0 0 5,0"_s << top << QPointF(d, d) << QRectF(0, 0, 5, 5);
        QTest::newRow("large arc, sweep")
            << u"M0,5 A5,5 0 1 1 5,0"_s << top << QPointF(-d, -d) << QRectF(-5, -5, 10, 10);
        QTest::newRow("large arc, no sweep")
            << u"M0,5 A5,5 0 1 0 5,0"_s << top << QPointF(5 + d, 5 + d) << QRectF(0, 0, 10, 10);
        // With no separators, "115,0" is read as large-arc 1, sweep 1, then x 5 and y 0. That
        // gives the same arc as the "large arc, sweep" row.
        QTest::newRow("flags without separators")
            << u"M0,5 A5 5 0 115,0"_s << top << QPointF(-d, -d) << QRectF(-5, -5, 10, 10);
        // An ellipse 20 wide and 10 high, turned upright.
        QTest::newRow("turned ellipse") << u"M0,0 A10,5 90 0 1 0,20"_s << QPointF(0, 20) << QPointF(5, 10)
                                        << QRectF(0, 0, 5, 20);
        // The second set of arc numbers, with no letter, starts at (10,0) and returns over the
        // lower half. Halfway by length is therefore (10,0), and the bounds cover the whole
        // circle.
        QTest::newRow("repeated A, a whole circle")
            << u"M0,0 A5,5 0 0 1 10,0 5,5 0 0 1 0,0"_s << QPointF(0, 0) << QPointF(10, 0) << QRectF(0, -5, 10, 10);
        // A 0.01 chord with the large-arc flag gives almost the whole radius-4.5 circle around
        // (12,12), not a tiny arc. The start is at its top and the midpoint at its bottom,
        // (12,16.5).
        QTest::newRow("nearly a whole circle") << u"M12,7.5 A4.5,4.5 0 1 1 11.99,7.5"_s << QPointF(11.99, 7.5)
                                               << QPointF(12, 16.5) << QRectF(7.5, 7.5, 9, 9);
    }

    void parsesArcs()
    {
        QFETCH(QString, data);
        QFETCH(QPointF, end);
        QFETCH(QPointF, middle);
        QFETCH(QRectF, bounds);
        QString error;
        const auto path = Korvane::Kit::PathGeometry::ParsePathData(data, &error);
        QVERIFY2(path, qPrintable(error));
        QCOMPARE(path->currentPosition(), end);
        // Arcs are approximated by cubics, so points and bounds are compared within 0.01 instead
        // of exactly.
        const auto near = [](QPointF a, QPointF b) { return QLineF(a, b).length() < 0.01; };
        // pointAtPercent measures along the path's length, so 0.5 is the point halfway along the
        // whole path.
        const QPointF half = path->pointAtPercent(0.5);
        QVERIFY2(near(half, middle), qPrintable(u"middle %1,%2"_s.arg(half.x()).arg(half.y())));
        const QRectF actual = path->boundingRect();
        QVERIFY2(near(actual.topLeft(), bounds.topLeft()) && near(actual.bottomRight(), bounds.bottomRight()),
            qPrintable(
                u"bounds %1,%2 %3 x %4"_s.arg(actual.x()).arg(actual.y()).arg(actual.width()).arg(actual.height())));
    }

    void rejectsInvalidData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("unknown command") << u"M0,0 Q1,1 2,2"_s;
        // Only absolute commands are accepted, so the lowercase forms are refused.
        QTest::newRow("relative commands are not read") << u"m0,0 l1,1"_s;
        QTest::newRow("number without command") << u"0,0"_s;
        QTest::newRow("line before move") << u"L1,1"_s;
        QTest::newRow("curve before move") << u"C1,1 2,2 3,3"_s;
        QTest::newRow("close before move") << u"Z"_s;
        QTest::newRow("missing coordinate") << u"M1"_s;
        QTest::newRow("curve with two points") << u"M0,0 C1,1 2,2"_s;
        QTest::newRow("arc before move") << u"A5,5 0 0 1 10,0"_s;
        QTest::newRow("arc without its end point") << u"M0,0 A5,5 0 0 1 10"_s;
        QTest::newRow("arc flag other than 0 or 1") << u"M0,0 A5,5 0 2 1 10,0"_s;
        // After Z, bare coordinates are not taken as further points.
        QTest::newRow("coordinates after close") << u"M0,0 L1,1 Z 2,2"_s;
        QTest::newRow("not a number") << u"M1,x"_s;
        QTest::newRow("lone sign") << u"M-,1"_s;
    }

    void rejectsInvalidData()
    {
        QFETCH(QString, data);
        QString error;
        QVERIFY(!Korvane::Kit::PathGeometry::ParsePathData(data, &error));
        // Every rejection names a position, and Parse also yields nothing for the same input.
        QVERIFY(error.contains(u"position"_s));
        QVERIFY(!Korvane::Kit::PathGeometry::Parse(data));
    }

    // Numbers beyond what a drawing needs are refused by name, before any arithmetic on them can
    // overflow, rather than left for the path to drop or for an arc to turn into NaN.
    void rejectsNumbersOutOfRange_data()
    {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("error");
        // Positions count characters from zero to the first character of the offending number. In
        // "M0,0 L1e400,0" that is the '1' at 6, and in "M0,-1.000001e9" it is the '-' at 3.
        QTest::newRow("coordinate of a move") << u"M1e200,0 L5,5"_s << u"number out of range at position 1"_s;
        QTest::newRow("past a double") << u"M0,0 L1e400,0"_s << u"number out of range at position 6"_s;
        QTest::newRow("just past the largest") << u"M0,-1.000001e9"_s << u"number out of range at position 3"_s;
        QTest::newRow("arc end with a huge chord")
            << u"M0,0 A1,1 0 0 1 1e155,0"_s << u"number out of range at position 16"_s;
        QTest::newRow("arc radius") << u"M0,0 A1e300,1 0 0 1 5,0"_s << u"number out of range at position 6"_s;
        QTest::newRow("arc rotation") << u"M0,0 A1,1 1e20 0 1 5,0"_s << u"number out of range at position 10"_s;
        // This error is reported at 26, the length of the data and one past its last character,
        // and it names the command instead of a number.
        QTest::newRow("arc with radii far too thin to draw")
            << u"M0,0 A1e-300,1 0 0 1 1e9,0"_s << u"A cannot be drawn with these radii at position 26"_s;
    }

    void rejectsNumbersOutOfRange()
    {
        QFETCH(QString, data);
        QFETCH(QString, error);
        QString actual;
        QVERIFY(!Korvane::Kit::PathGeometry::ParsePathData(data, &actual));
        QCOMPARE(actual, error);
    }

    void geometryKeepsItsDataAndBounds()
    {
        // Data returns the text as given. The bounds span (2,3) to (10,7), an 8 by 4 rectangle,
        // and are also exposed as the "bounds" property.
        const auto geometry = Korvane::Kit::PathGeometry::Parse(u"M2,3 L10,3 L10,7 Z"_s);
        QVERIFY(geometry);
        QCOMPARE(geometry->Data(), u"M2,3 L10,3 L10,7 Z"_s);
        QCOMPARE(geometry->Bounds(), QRectF(2, 3, 8, 4));
        QCOMPARE(geometry->property("bounds").toRectF(), QRectF(2, 3, 8, 4));
    }
};

KORVANE_TEST_MAIN(TestPathGeometry)
#include "tst_pathgeometry.moc"
