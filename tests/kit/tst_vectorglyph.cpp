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
        QQmlComponent component(&m_engine);
        component.setData(uR"(
            import QtQuick
            import Korvane.Kit
            Window {
                width: 60; height: 60; visible: true; color: "white"
                VectorGlyph {
                    objectName: "glyph"; x: 10; y: 10
                    strokeColor: "red"; joinStyle: VectorGlyph.MiterJoin
                    %1
                }
            })"_s.arg(properties)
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
