#include <Kit/App/Application.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Drawing/TextLine.h>

#include <ProgramFonts.h>
#include <TestMain.h>

#include <QFont>
#include <QFontMetricsF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

namespace {

// The ascents of the two families, in em: Inter's ascender, and that of the CJK subset, whose
// full-width colon sits higher.
constexpr qreal InterAscent = 0.96875;
constexpr qreal CjkAscent = 1.16;

// Font engines round metrics differently (FreeType to 1/64 px, others to whole pixels); half a
// pixel still tells one family's line from the other's at every size below.
constexpr qreal Tolerance = 0.5;

QFont Font(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({ u"Inter"_s, u"KorvaneCJK"_s });
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The lowest row of `area` in `image` that holds ink (a pixel darker than mid-grey).
int LowestInk(const QImage &image, const QRect &area)
{
    for (int y = area.bottom(); y >= area.top(); --y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                return y;
            }
        }
    }
    return -1;
}

} // namespace

class TestTextLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // The CJK subset's full-width colon sits higher than Inter's line: the case that matters.
        QVERIFY(Korvane::Testing::RegisterProgramFonts());
    }

    void ascentIsThatOfTheTallestFamilyUsed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QFont>("font");
        QTest::addColumn<qreal>("ascent"); // in em
        const QFont body = Font(14, QFont::Normal);
        QTest::newRow("primary family only") << u"Downloaded 1.00 / 10.00 MB"_s << body << InterAscent;
        QTest::newRow("with a full-width colon") << u"Speed：2.50 MB/s"_s << body << CjkAscent;
        QTest::newRow("fallback glyphs only") << u"：："_s << body << CjkAscent;
        QTest::newRow("two fallback glyphs") << u"下载：12"_s << body << CjkAscent;
        // A pair of surrogates is one character, which neither family has.
        QTest::newRow("beyond the basic plane") << u"Done \U0001F600"_s << body << InterAscent;
        QTest::newRow("bold and larger") << u"Left：02:03"_s << Font(20, QFont::Bold) << CjkAscent;
        QTest::newRow("larger, primary only") << u"Korvane 11.2.6 Upgade"_s << Font(20, QFont::Bold) << InterAscent;
    }

    void ascentIsThatOfTheTallestFamilyUsed()
    {
        QFETCH(QString, text);
        QFETCH(QFont, font);
        QFETCH(qreal, ascent);
        const auto near = [](qreal measured, qreal expected) { return qAbs(measured - expected) <= Tolerance; };
        const qreal measured = Korvane::Kit::TextLine::ascent(text, font);
        QVERIFY2(near(measured, ascent * font.pixelSize()), qPrintable(QString::number(measured)));
        // Asked again (the answer for its fallback glyphs is kept), and after another font asked
        // about the same glyphs.
        QVERIFY(near(Korvane::Kit::TextLine::ascent(text, Font(9, QFont::Normal)), ascent * 9));
        QCOMPARE(Korvane::Kit::TextLine::ascent(text, font), measured);
    }

    // Two selectable texts side by side, one with a full-width colon from the taller family, line
    // up as drawn: their letters end on the same row.
    void selectableTextsShareADrawnBaseline()
    {
        Korvane::Kit::Application application;
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            import Korvane.Kit
            Window {
                id: scene
                width: 300; height: 80; visible: true; color: "white"
                readonly property real baseline: Math.max(tall.lineAscent, plain.lineAscent)
                SelectableTextBlock {
                    id: tall; objectName: "tall"; x: 10; y: 10; color: "black"
                    font.pixelSize: 20; text: "HH：HH"; alignedBaseline: scene.baseline
                }
                SelectableTextBlock {
                    id: plain; objectName: "plain"; x: 150; y: 10; color: "black"
                    font.pixelSize: 20; text: "HH"; alignedBaseline: scene.baseline
                }
            })",
            QUrl(u"qrc:/tst_textline/Scene.qml"_s));
        std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
        QVERIFY2(window, qPrintable(component.errorString()));
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto *tall = window->findChild<QQuickItem *>(u"tall"_s);
        auto *plain = window->findChild<QQuickItem *>(u"plain"_s);
        QVERIFY(tall->property("lineAscent").toReal() > plain->property("lineAscent").toReal());

        const QImage image = window->grabWindow();
        const auto area = [](const QQuickItem *item) {
            return item->mapRectToScene(item->boundingRect()).toAlignedRect().adjusted(0, 0, 0, 10);
        };
        const int tallBottom = LowestInk(image, area(tall));
        QVERIFY(tallBottom > 0);
        QCOMPARE(LowestInk(image, area(plain)), tallBottom);
    }

    void anEmptyTextHasTheFontsAscent()
    {
        const QFont font = Font(14, QFont::Normal);
        QCOMPARE(Korvane::Kit::TextLine::ascent(QString(), font), QFontMetricsF(font).ascent());
        QVERIFY(qAbs(Korvane::Kit::TextLine::ascent(QString(), font) - InterAscent * 14) <= Tolerance);
    }
};

KORVANE_TEST_MAIN(TestTextLine)
#include "tst_textline.moc"
