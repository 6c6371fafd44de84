#include <Kit/App/QmlEngineSetup.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

const QColor Background(Qt::white);
const QColor Stroke(Qt::red);

// The outline of a 10 × 10 box in one-unit strokes on half units, as a caption button draws it.
const QString Box = u"M 0.5 0.5 L 9.5 0.5 L 9.5 9.5 L 0.5 9.5 Z"_s;

} // namespace

class TestVectorGlyph : public QObject
{
    Q_OBJECT

private:
    // Shows a white window with a VectorGlyph named "glyph" at (10, 10) set up by `properties`.
    QQuickItem *Show(const QString &properties)
    {
        return ShowScene(uR"(
            VectorGlyph {
                objectName: "glyph"; x: 10; y: 10
                strokeColor: "red"; joinStyle: VectorGlyph.MiterJoin
                %1
            })"_s.arg(properties));
    }

    // Shows `content` in a white 60 × 60 window; returns the item named "glyph".
    QQuickItem *ShowScene(const QString &content)
    {
        QQmlComponent component(&m_engine);
        component.setData(uR"(
            import QtQuick
            import Korvane.Kit
            Window {
                width: 60; height: 60; visible: true; color: "white"
                %1
            })"_s.arg(content)
                              .toUtf8(),
            QUrl(u"qrc:/tst_vectorglyph/Scene.qml"_s));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window) {
            qFatal("%s", qPrintable(component.errorString()));
        }
        if (!QTest::qWaitForWindowExposed(m_window.get())) {
            qFatal("the window was not exposed");
        }
        return m_window->findChild<QQuickItem *>(u"glyph"_s);
    }

    // Checks that a straight red stroke on white, `width` scene units wide and centred on the line
    // through `centre` (scene units) along `stem`, is drawn sharp: across it, at `centre`, every
    // device pixel is either fully covered or not at all, the covered ones are as many as the
    // width in device pixels rounded either way (at least one), and they lie within a device pixel
    // of where the stroke belongs (half a pixel, and half the change of width where the glyph's
    // edge keeps a widened stroke from growing outwards). Says what differs, with the pixels'
    // coverage, if anything.
    static QString StemMismatch(QQuickWindow *window, QPointF centre, Qt::Orientation stem, qreal width)
    {
        const QImage image = window->grabWindow();
        const qreal dpr = qreal(image.width()) / window->width();
        const bool vertical = stem == Qt::Vertical;
        const qreal along = (vertical ? centre.y() : centre.x()) * dpr;
        const qreal ideal = (vertical ? centre.x() : centre.y()) * dpr;
        const int first = int(std::floor(ideal - 3 * dpr));
        const int last = int(std::ceil(ideal + 3 * dpr));
        QStringList profile;
        int covered = 0;
        int partly = 0;
        int start = -1;
        int end = -1;
        for (int i = first; i <= last; ++i) {
            const QPoint pixel = vertical ? QPoint(i, int(along)) : QPoint(int(along), i);
            const qreal coverage = 1 - image.pixelColor(pixel).greenF(); // white to red
            profile << QString::number(coverage, 'f', 2);
            if (coverage >= 0.98) {
                covered += 1;
                start = start < 0 ? i : start;
                end = i + 1;
            } else if (coverage > 0.02) {
                partly += 1;
            }
        }
        const QString where = u"across the %1 stroke at %2 device pixels (%3 wide): %4"_s.arg(
            vertical ? u"vertical"_s : u"horizontal"_s, QString::number(ideal), QString::number(width * dpr),
            profile.join(u' '));
        if (partly > 0 || covered == 0) {
            return u"soft "_s + where;
        }
        if (end - start != covered || std::abs(covered - width * dpr) >= 1) {
            return u"wrong width "_s + where;
        }
        if (std::abs((start + end) / 2.0 - ideal) > 0.5 + std::abs(covered - width * dpr) / 2 + 1e-9) {
            return u"moved "_s + where;
        }
        return QString();
    }

    // Compares the window's pixels with a box outline drawn at (10, 10): `outer` in scene units,
    // the stroke `thickness` wide across and high down. Pixels wholly on the stroke must have the
    // colour `stroke`, those wholly inside it `inside`, and all others the background; pixels the
    // stroke's edge runs through may be anything, and so may those at the outline's corners, which
    // QPainter's mitres leave a little short of full. Says which pixel differs first, if any.
    static QString OutlineMismatch(
        QQuickWindow *window, QSizeF outer, QSizeF thickness, const QColor &stroke, const QColor &inside)
    {
        const QImage image = window->grabWindow();
        const qreal dpr = qreal(image.width()) / window->width();
        const QRectF outerRect(QPointF(10, 10), outer);
        const QRectF innerRect
            = outerRect.adjusted(thickness.width(), thickness.height(), -thickness.width(), -thickness.height());
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRectF pixel(x / dpr, y / dpr, 1 / dpr, 1 / dpr);
                const bool corner = (pixel.left() < innerRect.left() || pixel.right() > innerRect.right())
                    && (pixel.top() < innerRect.top() || pixel.bottom() > innerRect.bottom())
                    && outerRect.intersects(pixel);
                QColor expected;
                if (corner) {
                    continue;
                } else if (innerRect.contains(pixel)) {
                    expected = inside;
                } else if (outerRect.contains(pixel) && !innerRect.intersects(pixel)) {
                    expected = stroke;
                } else if (!outerRect.intersects(pixel)) {
                    expected = Background;
                } else {
                    continue;
                }
                if (image.pixelColor(x, y).rgb() != expected.rgb()) {
                    return u"device pixel (%1, %2) is %3, not %4"_s.arg(x).arg(y).arg(
                        image.pixelColor(x, y).name(), expected.name());
                }
            }
        }
        return QString();
    }

    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;

private Q_SLOTS:
    void initTestCase() { Korvane::Kit::ConfigureQmlEngine(m_engine); }

    void cleanup() { m_window.reset(); }

    void drawsItsPathSharpAndNothingElse_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QSizeF>("outer");
        QTest::addColumn<QSizeF>("thickness");
        QTest::addColumn<QColor>("inside");

        QTest::newRow("in the item's own units")
            << u"width: 10; height: 10"_s << QSizeF(10, 10) << QSizeF(1, 1) << Background;
        QTest::newRow("a box scaled to the item")
            << u"width: 20; height: 20; viewSize: Qt.size(10, 10)"_s << QSizeF(20, 20) << QSizeF(2, 2) << Background;
        QTest::newRow("a box stretched across")
            << u"width: 20; height: 10; viewSize: Qt.size(10, 10)"_s << QSizeF(20, 10) << QSizeF(2, 1) << Background;
        QTest::newRow("filled") << u"width: 10; height: 10; fill: \"blue\""_s << QSizeF(10, 10) << QSizeF(1, 1)
                                << QColor(Qt::blue);
    }

    void drawsItsPathSharpAndNothingElse()
    {
        QFETCH(QString, properties);
        QFETCH(QSizeF, outer);
        QFETCH(QSizeF, thickness);
        QFETCH(QColor, inside);
        Show(properties + u"; path: \"%1\""_s.arg(Box));
        QCOMPARE(OutlineMismatch(m_window.get(), outer, thickness, Stroke, inside), QString());
    }

    void changesRepaintAtOnce()
    {
        QQuickItem *glyph = Show(u"width: 10; height: 10; path: \"%1\""_s.arg(Box));
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(10, 10), QSizeF(1, 1), Stroke, Background), QString());

        // A new colour, as on hover or a change of theme.
        glyph->setProperty("strokeColor", QColor(Qt::blue));
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(10, 10), QSizeF(1, 1), Qt::blue, Background), QString());

        // A larger item drawn in its own units: the outline stays as it was.
        glyph->setSize(QSizeF(30, 30));
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(10, 10), QSizeF(1, 1), Qt::blue, Background), QString());

        // With a box of the old size, the outline grows with the item.
        glyph->setProperty("viewSize", QSizeF(10, 10));
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(30, 30), QSizeF(3, 3), Qt::blue, Background), QString());

        // Another path, whose stroke reaches out of the item: what is outside is not drawn. Then filled.
        glyph->setProperty("path", u"M 0 0 L 10 0 L 10 10 L 0 10 Z"_s);
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(30, 30), QSizeF(1.5, 1.5), Qt::blue, Background), QString());
        glyph->setProperty("fill", QColor(Qt::blue));
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(30, 30), QSizeF(1.5, 1.5), Qt::blue, Qt::blue), QString());
    }

    // Thin strokes on places that fall between device pixels: glyphs on odd positions (half a
    // device pixel at 150 %) and strokes of fractional widths (1.5 pixels at 100 %).
    void thinStraightStrokesCoverWholeDevicePixels_data()
    {
        QTest::addColumn<QString>("properties");
        QTest::addColumn<QPointF>("centre"); // of a stroke, in scene units
        QTest::addColumn<Qt::Orientation>("stem");
        QTest::addColumn<qreal>("width"); // in scene units

        // A caption button's glyph: the outline of a 10 × 10 box in one-unit strokes.
        const QString box = u"x: 11; y: 11; width: 10; height: 10; path: \"%1\""_s.arg(Box);
        QTest::newRow("box, left side") << box << QPointF(11.5, 16) << Qt::Vertical << 1.0;
        QTest::newRow("box, top side") << box << QPointF(16, 11.5) << Qt::Horizontal << 1.0;
        QTest::newRow("box, right side") << box << QPointF(20.5, 16) << Qt::Vertical << 1.0;
        QTest::newRow("box, bottom side") << box << QPointF(16, 20.5) << Qt::Horizontal << 1.0;

        // The theme toggle's sun: 18 × 18 on a 24-unit grid with 2-unit strokes (1.5 wide), a
        // circle and eight rays.
        const QString sun = uR"(x: 11; y: 11; width: 18; height: 18; viewSize: Qt.size(24, 24)
            strokeWidth: 2; capStyle: VectorGlyph.RoundCap
            path: "M 12 7.5 A 4.5 4.5 0 1 1 11.99 7.5 Z M 12 1.5 L 12 3.5 M 12 20.5 L 12 22.5 M 1.5 12 L 3.5 12"
                + " M 20.5 12 L 22.5 12 M 4.58 4.58 L 6 6 M 18 18 L 19.42 19.42 M 4.58 19.42 L 6 18 M 18 6 L 19.42 4.58")"_s;
        QTest::newRow("sun, top ray") << sun << QPointF(20, 12.875) << Qt::Vertical << 1.5;
        QTest::newRow("sun, left ray") << sun << QPointF(12.875, 20) << Qt::Horizontal << 1.5;
        QTest::newRow("sun, bottom ray") << sun << QPointF(20, 27.125) << Qt::Vertical << 1.5;

        // Another width in between, on a whole position.
        QTest::newRow("a 1.75 stroke")
            << u"x: 10; y: 10; width: 20; height: 20; strokeWidth: 1.75; path: \"M 10 4 L 10 16\""_s << QPointF(20, 20)
            << Qt::Vertical << 1.75;
    }

    void thinStraightStrokesCoverWholeDevicePixels()
    {
        QFETCH(QString, properties);
        QFETCH(QPointF, centre);
        QFETCH(Qt::Orientation, stem);
        QFETCH(qreal, width);
        ShowScene(uR"(VectorGlyph { objectName: "glyph"; strokeColor: "red"; %1 })"_s.arg(properties));
        QCOMPARE(StemMismatch(m_window.get(), centre, stem, width), QString());
    }

    // The pixel grid is that of the window: moving, or turning and turning back, what holds the
    // glyph keeps its strokes on whole pixels.
    void staysSharpWhereverItsParentMoves()
    {
        QQuickItem *glyph = ShowScene(uR"(
            Item {
                x: 10; y: 10; width: 30; height: 30
                VectorGlyph {
                    objectName: "glyph"; x: 1; y: 1; width: 10; height: 10
                    strokeColor: "red"; path: "M 0 5.5 L 10 5.5"
                }
            })"_s);
        QQuickItem *holder = glyph->parentItem();
        QCOMPARE(StemMismatch(m_window.get(), QPointF(16, 16.5), Qt::Horizontal, 1), QString());
        holder->setY(11);
        QCOMPARE(StemMismatch(m_window.get(), QPointF(16, 17.5), Qt::Horizontal, 1), QString());
        holder->setRotation(30);
        QVERIFY(!m_window->grabWindow().isNull());
        holder->setRotation(0);
        QCOMPARE(StemMismatch(m_window.get(), QPointF(16, 17.5), Qt::Horizontal, 1), QString());

        // Put under another item, which then moves: the glyph follows its new ancestors too.
        auto *other = new QQuickItem(m_window->contentItem());
        holder->setParentItem(other);
        other->setY(1);
        QCOMPARE(StemMismatch(m_window.get(), QPointF(16, 18.5), Qt::Horizontal, 1), QString());
    }

    void badPathDataDrawsNothingAndSaysWhat()
    {
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(u"VectorGlyph.*\"M 0 0 Q 1 1 2 2\".*unknown command 'Q'"_s));
        QQuickItem *glyph = Show(u"width: 10; height: 10; fill: \"red\"; path: \"M 0 0 Q 1 1 2 2\""_s);
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(10, 10), QSizeF(1, 1), Background, Background), QString());

        // Good data again draws.
        glyph->setProperty("path", Box);
        QCOMPARE(OutlineMismatch(m_window.get(), QSizeF(10, 10), QSizeF(1, 1), Stroke, Qt::red), QString());
    }
};

KORVANE_TEST_MAIN(TestVectorGlyph)
#include "tst_vectorglyph.moc"
