/*
 * Checks what the program's start-up puts into the application when it is set up as Main does but
 * without a window: the theme variant, the resources, the style theme, the default font and glyph
 * coverage for the program's texts. Each test makes its own SetUpProgram, which builds through
 * Program::BuildApp and then installs a single-view lifetime, using the application reference that
 * setup returns. The tests share process-wide Qt state, the palette and the default font, so the
 * palette test restores what it changed and the font test compares two start-ups.
 */
#include <App.h>
#include <Program.h>
#include <Views/Resources.h>

#include <Kit/App/ApplicationLifetime.h>
#include <Kit/App/FontManager.h>
#include <Kit/Theme/ModernTheme.h>
#include <Kit/Drawing/PathGeometry.h>
#include <Kit/App/ResourceDictionary.h>

#include <TestMain.h>

#include <QFile>
#include <QPalette>
#include <QRawFont>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::Program;
using Variant = Korvane::Kit::Application::ThemeVariant;

namespace {

// Sets the program up as Main does, without a window.
struct SetUpProgram
{
    // builder is declared before app, so it is built first; app's initialiser calls
    // SetupWithLifetime on it.
    SetUpProgram()
        : builder(Program::BuildApp())
        , app(builder.SetupWithLifetime(std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>()))
    {
    }
    Korvane::Kit::AppBuilder builder;
    // Held as the reference SetupWithLifetime returns, so tests use it only while this struct
    // lives.
    Korvane::Kit::Application &app;
};

// Compares each edge within a tolerance rather than exactly, since path bounds are floating point:
// 22.004 against 22 passes at 0.01.
bool SameRect(const QRectF &a, const QRectF &b, qreal tolerance)
{
    return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.top() - b.top()) <= tolerance
        && std::abs(a.right() - b.right()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

} // namespace

class TestAppTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsLightEvenOnADarkSystem()
    {
        // Saved so the dark palette set here is undone at the end and later tests see the usual
        // palette.
        const QPalette saved = QGuiApplication::palette();
        QPalette dark = saved;
        dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
        dark.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(dark);
        {
            // Scoped so the program is gone before the palette is restored.
            SetUpProgram program;
            QCOMPARE(program.app.RequestedThemeVariant(), Variant::Light);
            QCOMPARE(program.app.ActualThemeVariant(), Variant::Light);

            // "Default" would have followed the dark system.
            program.app.SetRequestedThemeVariant(Variant::Default);
            QCOMPARE(program.app.ActualThemeVariant(), Variant::Dark);
        }
        QGuiApplication::setPalette(saved);
    }

    void applicationContent()
    {
        SetUpProgram program;
        const auto &resources = program.app.Resources();
        QVERIFY(resources);
        // The application dictionary holds no entries itself; everything is in its one merged
        // dictionary, where the geometry is still deferred right after start-up.
        QCOMPARE(resources->Count(), 0);
        QCOMPARE(resources->MergedDictionaries().size(), 1u);
        QVERIFY(resources->MergedDictionaries().front()->IsDeferred(u"text_align_right_regular"_s));

        QCOMPARE(program.app.Styles().size(), 1u);
        const auto *theme = dynamic_cast<const Korvane::Kit::ModernTheme *>(program.app.Styles().front().get());
        QVERIFY(theme);
        QCOMPARE(theme->OptionalStyleFamilies().toInt(), 16);
        // Of the families checked, only the professional controls carry styles.
        QVERIFY(theme->Styles(Korvane::Kit::ModernTheme::StyleFamily::ProfessionalControls));
        QVERIFY(!theme->Styles(Korvane::Kit::ModernTheme::StyleFamily::ColorPicker));
        QVERIFY(!theme->Styles(Korvane::Kit::ModernTheme::StyleFamily::DataGrid));
    }

    void sharedGeometryIsMadeOnceWithItsThreeBars()
    {
        SetUpProgram program;
        // The first lookup builds the deferred geometry, so it stops being deferred afterwards.
        auto *first = program.app.Resources()
                          ->TryGetResource(u"text_align_right_regular"_s)
                          ->value<Korvane::Kit::PathGeometry *>();
        QVERIFY(first);
        QVERIFY(!program.app.Resources()->MergedDictionaries().front()->IsDeferred(u"text_align_right_regular"_s));
        // Later lookups, through TryGetResource and through find, must return the same pointer,
        // showing the geometry is made only once.
        QCOMPARE(program.app.Resources()
                     ->TryGetResource(u"text_align_right_regular"_s)
                     ->value<Korvane::Kit::PathGeometry *>(),
            first);
        QCOMPARE(
            program.app.Resources()->find(u"text_align_right_regular"_s).value<Korvane::Kit::PathGeometry *>(), first);

        // Each subpath becomes one polygon, so three polygons means three bars, expected in
        // drawing order.
        const QList<QPolygonF> bars = first->Path().toSubpathPolygons();
        QCOMPARE(bars.size(), 3);
        const QRectF expected[] = {
            QRectF(QPointF(10, 18), QPointF(22, 19.5)), // bottom, drawn first
            QRectF(QPointF(2, 11.5), QPointF(22, 13)), // middle
            QRectF(QPointF(5, 5), QPointF(22, 6.5)), // top
        };
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(SameRect(bars[i].boundingRect(), expected[i], 0.01), qPrintable(u"bar %1"_s.arg(i)));
        }
        // The overall bounds join the bars: left 2 from the middle bar, top 5 from the top bar,
        // bottom 19.5 from the bottom bar.
        QVERIFY(SameRect(first->Bounds(), QRectF(QPointF(2, 5), QPointF(22, 19.5)), 0.01));
        QCOMPARE(first->Data(), Korvane::Client::Views::TextAlignRightRegularData.toString());
    }

    void interIsTheDefaultFamilyWithTheCjkSubsetBehindIt()
    {
        // Kept outside the scope so the second start-up can be compared with the first.
        QStringList defaultFamilies;
        {
            SetUpProgram program;
            QCOMPARE(Korvane::Kit::FontManager::Families(u"fonts:Inter"_s).value(0), u"Inter"_s);
            QCOMPARE(QGuiApplication::font().family(), u"Inter"_s);
            const QStringList cjk = Korvane::Kit::FontManager::Families(u"fonts:KorvaneCJK"_s);
            QVERIFY(!cjk.isEmpty());
            defaultFamilies = QGuiApplication::font().families();
            // Inter comes first and the CJK family follows it in the default font's family list.
            QCOMPARE(defaultFamilies, QStringList({ u"Inter"_s, cjk.first() }));
        }

        // The fonts come from the executable's resources.
        QCOMPARE(App::InterFontFiles().size(), 3);
        for (const QString &file : App::InterFontFiles() + App::CjkFontFiles()) {
            QVERIFY2(file.startsWith(u":/"_s), qPrintable(file));
        }

        // A second start-up ends with the same default font.
        SetUpProgram again;
        QCOMPARE(QGuiApplication::font().families(), defaultFamilies);
    }

    // The glyphs must come from the fonts the program carries, not from what the machine has.
    void programTextsHaveGlyphsInTheRegisteredFonts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("toast title") << u"更新完成"_s;
        QTest::newRow("toast message") << u"已更新到最新版本，版本号：11.2.6"_s;
        QTest::newRow("figures") << u"Speed：2.50 MB/s Downloaded： 3.21 / 10.00 MB Left：01:05"_s;
        QTest::newRow("header") << u"Korvane 11.2.6 Upgade NotStarted Downloading Paused Completed 100%"_s;
    }

    void programTextsHaveGlyphsInTheRegisteredFonts()
    {
        QFETCH(QString, text);
        SetUpProgram program;
        // Loaded from the program's own font files at 14 pixels; front() is the first Inter file
        // and back() the last CJK file.
        std::vector<QRawFont> fonts;
        for (const QString &file : App::InterFontFiles() + App::CjkFontFiles()) {
            QFile data(file);
            QVERIFY2(data.open(QIODevice::ReadOnly), qPrintable(file));
            fonts.emplace_back(data.readAll(), 14);
            QVERIFY(fonts.back().isValid());
        }
        const QRawFont &inter = fonts.front();
        const QRawFont &cjk = fonts.back();
        QCOMPARE(inter.familyName(), u"Inter"_s);
        // The CJK file loaded here must be the one whose family ends the default font's family
        // list.
        QCOMPARE(QGuiApplication::font().families().last(), cjk.familyName());

        for (const QChar c : text) {
            // Spaces are skipped and not checked for glyphs.
            if (c == u' ') {
                continue;
            }
            // Every other character must be covered by Inter or the CJK font; a failure prints the
            // character with its four-digit hex code.
            QVERIFY2(inter.supportsCharacter(c) || cjk.supportsCharacter(c),
                qPrintable(u"no glyph for '%1' (U+%2)"_s.arg(c).arg(c.unicode(), 4, 16, QChar(u'0'))));
        }
    }
};

KORVANE_TEST_MAIN(TestAppTheme)
#include "tst_apptheme.moc"
