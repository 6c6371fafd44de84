#include <Kit/PathGeometry.h>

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
            out << u"M %1 %2"_s.arg(e.x).arg(e.y);
            break;
        case QPainterPath::LineToElement:
            out << u"L %1 %2"_s.arg(e.x).arg(e.y);
            break;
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

        QTest::newRow("empty") << u""_s << QStringList();
        QTest::newRow("line") << u"M1,2 L3,4"_s << QStringList { u"M 1 2"_s, u"L 3 4"_s };
        QTest::newRow("spaces instead of commas") << u"  M 1 2   L 3 4  "_s << QStringList { u"M 1 2"_s, u"L 3 4"_s };
        QTest::newRow("further points of M are lines")
            << u"M0,0 5,0 5,5"_s << QStringList { u"M 0 0"_s, u"L 5 0"_s, u"L 5 5"_s };
        QTest::newRow("repeated L") << u"M0,0 L1,1 2,2"_s << QStringList { u"M 0 0"_s, u"L 1 1"_s, u"L 2 2"_s };
        QTest::newRow("curve") << u"M0,0 C1,2 3,4 5,6"_s << QStringList { u"M 0 0"_s, u"C 1 2 3 4 5 6"_s };
        QTest::newRow("repeated C") << u"M0,0 C1,1 2,2 3,3 4,4 5,5 6,6"_s
                                    << QStringList { u"M 0 0"_s, u"C 1 1 2 2 3 3"_s, u"C 4 4 5 5 6 6"_s };
        QTest::newRow("signs, decimals, exponents")
            << u"M-1.5,+2 L.5,-.25 L1e1,2.5E-1"_s << QStringList { u"M -1.5 2"_s, u"L 0.5 -0.25"_s, u"L 10 0.25"_s };
        QTest::newRow("no separator before a command")
            << u"M1,1L2,2Z"_s << QStringList { u"M 1 1"_s, u"L 2 2"_s, u"L 1 1"_s };
        QTest::newRow("two figures") << u"M0,0 L1,0 Z M5,5 L6,5 Z"_s
                                     << QStringList { u"M 0 0"_s, u"L 1 0"_s, u"L 0 0"_s, u"M 5 5"_s, u"L 6 5"_s,
                                            u"L 5 5"_s };
    }

    void parsesValidData()
    {
        QFETCH(QString, data);
        QFETCH(QStringList, elements);
        QString error;
        const auto path = Kit::PathGeometry::ParsePathData(data, &error);
        QVERIFY2(path, qPrintable(error));
        QCOMPARE(Elements(*path), elements);
    }

    void rejectsInvalidData_data()
    {
        QTest::addColumn<QString>("data");
        QTest::newRow("unknown command") << u"M0,0 Q1,1 2,2"_s;
        QTest::newRow("relative commands are not read") << u"m0,0 l1,1"_s;
        QTest::newRow("number without command") << u"0,0"_s;
        QTest::newRow("line before move") << u"L1,1"_s;
        QTest::newRow("curve before move") << u"C1,1 2,2 3,3"_s;
        QTest::newRow("close before move") << u"Z"_s;
        QTest::newRow("missing coordinate") << u"M1"_s;
        QTest::newRow("curve with two points") << u"M0,0 C1,1 2,2"_s;
        QTest::newRow("coordinates after close") << u"M0,0 L1,1 Z 2,2"_s;
        QTest::newRow("not a number") << u"M1,x"_s;
        QTest::newRow("lone sign") << u"M-,1"_s;
    }

    void rejectsInvalidData()
    {
        QFETCH(QString, data);
        QString error;
        QVERIFY(!Kit::PathGeometry::ParsePathData(data, &error));
        QVERIFY(error.contains(u"position"_s));
        QVERIFY(!Kit::PathGeometry::Parse(data));
    }

    void geometryKeepsItsDataAndBounds()
    {
        const auto geometry = Kit::PathGeometry::Parse(u"M2,3 L10,3 L10,7 Z"_s);
        QVERIFY(geometry);
        QCOMPARE(geometry->Data(), u"M2,3 L10,3 L10,7 Z"_s);
        QCOMPARE(geometry->Bounds(), QRectF(2, 3, 8, 4));
        QCOMPARE(geometry->property("bounds").toRectF(), QRectF(2, 3, 8, 4));
    }
};

KORVANE_TEST_MAIN(TestPathGeometry)
#include "tst_pathgeometry.moc"
