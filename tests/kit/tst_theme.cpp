/*
 * Tests Theme's colours and how it follows the theme variant. Colours are read by property name
 * through Qt's meta-object system. A ground given as slash-separated layers is composited from the
 * last, opaque, layer upward, and each foreground/ground pair in Pairs is checked against a WCAG 2
 * contrast minimum in both the light and the dark variant. Other cases check that a Theme follows
 * the Application's requested variant, and follows the system palette when no Application exists,
 * using DarkSystemPalette to fake a dark system. A last case checks that the status bar resources
 * hold in both variants.
 */
#include <Kit/App/Application.h>
#include <Kit/Theme/Theme.h>

#include <TestMain.h>

#include <QPalette>
#include <QSignalSpy>

#include <cmath>

using namespace Qt::StringLiterals;
using Korvane::Kit::Application;
using Korvane::Kit::Theme;
using Variant = Korvane::Kit::Application::ThemeVariant;

namespace {

// The sRGB transfer function, turning a 0..1 channel into linear light; it is linear below
// 0.04045. For example, 0.5 gives ((0.555 / 1.055)^2.4) ≈ 0.214.
double Channel(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// WCAG 2 relative luminance of an opaque colour.
double Luminance(const QColor &color)
{
    // The weights sum to 1, so white has luminance 1 and black 0.
    return 0.2126 * Channel(color.redF()) + 0.7152 * Channel(color.greenF()) + 0.0722 * Channel(color.blueF());
}

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The ratio is at least 1 whichever argument is lighter; white on black gives 1.05 / 0.05 =
    // 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// `top` laid over the opaque `bottom`.
QColor Over(const QColor &top, const QColor &bottom)
{
    // A straight alpha blend per channel, giving an opaque colour; black at alpha 0.5 over white
    // gives mid-grey (0.5, 0.5, 0.5).
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + bottom.redF() * (1 - a)),
        float(top.greenF() * a + bottom.greenF() * (1 - a)), float(top.blueF() * a + bottom.blueF() * (1 - a)));
}

QColor Read(const Theme &theme, const QString &property)
{
    // Names are Latin-1 property names; an invalid QVariant means Theme has no such property,
    // which is fatal because this helper must return a colour.
    const QVariant value = theme.property(property.toLatin1().constData());
    if (!value.isValid()) {
        qFatal("Theme has no property %ls", qUtf16Printable(property));
    }
    return value.value<QColor>();
}

// A ground given as layers, topmost first, the last one opaque: "subtleFillHover/controlFill".
QColor Ground(const Theme &theme, const QString &layers)
{
    const QStringList names = layers.split(u'/');
    // Starts from the last, opaque layer and lays each earlier one over it; "a/b/c" gives a over
    // (b over c).
    QColor colour = Read(theme, names.last());
    for (qsizetype i = names.size() - 2; i >= 0; --i) {
        colour = Over(Read(theme, names[i]), colour);
    }
    return colour;
}

// One row of the contrast table: a foreground property, a ground (possibly layered), and the
// lowest ratio allowed.
struct Pair
{
    const char *foreground;
    const char *ground;
    double minimum;
};

// Text on the grounds the kit and the views draw it on: 4.5:1. Progress fills on their track, the
// focus ring on the window and the toasts' type colours on their card: 3:1.
constexpr Pair Pairs[] = {
    { "foreground", "windowBackground", 4.5 },
    { "secondaryForeground", "windowBackground", 4.5 },
    { "foreground", "Container1BackgroundBrush", 4.5 },
    { "secondaryForeground", "Container1BackgroundBrush", 4.5 },
    { "StatusBarForegroundBrush", "StatusBarBackgroundBrush", 4.5 },
    { "foreground", "controlFill", 4.5 },
    { "foreground", "controlFillHover", 4.5 },
    { "foreground", "controlFillPressed", 4.5 },
    { "foreground", "subtleFillHover/windowBackground", 4.5 },
    { "foreground", "subtleFillPressed/windowBackground", 4.5 },
    { "foreground", "subtleFillPressed/Container1BackgroundBrush", 4.5 },
    { "accentForeground", "accent", 4.5 },
    { "accentForeground", "accentHover", 4.5 },
    { "accentForeground", "accentPressed", 4.5 },
    { "dangerForeground", "danger", 4.5 },
    { "dangerForeground", "dangerHover", 4.5 },
    { "dangerForeground", "dangerPressed", 4.5 },
    { "successForeground", "success", 4.5 },
    { "successForeground", "subtleFillPressed/success", 4.5 },
    { "accentText", "windowBackground", 4.5 },
    { "accentText", "accentSubtleFillPressed/windowBackground", 4.5 },
    { "accentText", "accentSubtleFillPressed/Container1BackgroundBrush", 4.5 },
    { "dangerText", "windowBackground", 4.5 },
    { "dangerText", "dangerSubtleFillPressed/windowBackground", 4.5 },
    { "dangerText", "dangerSubtleFillPressed/Container1BackgroundBrush", 4.5 },
    { "successText", "windowBackground", 4.5 },
    { "successText", "Container1BackgroundBrush", 4.5 },
    { "toolTipForeground", "toolTipBackground", 4.5 },
    { "secondaryForeground", "controlFill", 4.5 },
    { "foreground", "subtleFillPressed/controlFill", 4.5 },
    { "warningForeground", "warning", 4.5 },
    { "captionCloseForeground", "captionCloseFill", 4.5 },
    { "captionCloseForeground", "captionCloseFillPressed", 4.5 },
    { "accent", "progressTrack", 3.0 },
    { "success", "progressTrack", 3.0 },
    { "accent", "controlFill", 3.0 },
    { "success", "controlFill", 3.0 },
    { "warning", "controlFill", 3.0 },
    { "danger", "controlFill", 3.0 },
    { "focusRing", "windowBackground", 3.0 },
    { "focusRing", "Container1BackgroundBrush", 3.0 },
};

// Makes the application palette dark (a dark window with white text) while it lives, and restores
// the palette saved by the member initialiser, which runs before the constructor body.
class DarkSystemPalette
{
public:
    DarkSystemPalette()
    {
        QPalette dark = m_saved;
        dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::WindowText, Qt::white);
        QGuiApplication::setPalette(dark);
    }
    ~DarkSystemPalette() { QGuiApplication::setPalette(m_saved); }

private:
    QPalette m_saved = QGuiApplication::palette();
};

} // namespace

class TestTheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrast_data()
    {
        // One row per variant and pair, named like "dark: foreground on controlFill".
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<QString>("foreground");
        QTest::addColumn<QString>("ground");
        QTest::addColumn<double>("minimum");
        for (const Variant variant : { Variant::Light, Variant::Dark }) {
            const char *name = variant == Variant::Light ? "light" : "dark";
            for (const Pair &pair : Pairs) {
                QTest::addRow("%s: %s on %s", name, pair.foreground, pair.ground)
                    << variant << QString::fromLatin1(pair.foreground) << QString::fromLatin1(pair.ground)
                    << pair.minimum;
            }
        }
    }

    void contrast()
    {
        QFETCH(Variant, variant);
        QFETCH(QString, foreground);
        QFETCH(QString, ground);
        QFETCH(double, minimum);

        // The Theme exists before the request, so the comparison shows it followed the change
        // rather than reading the variant at construction.
        Application application;
        Theme theme;
        application.SetRequestedThemeVariant(variant);
        QCOMPARE(theme.Variant(), variant);

        const QColor text = Read(theme, foreground);
        // The foreground must be opaque, since the luminance formula treats colours as opaque and
        // only grounds are composited.
        QCOMPARE(text.alpha(), 255);
        const double ratio = ContrastRatio(text, Ground(theme, ground));
        QVERIFY2(ratio >= minimum, qPrintable(u"contrast %1:1, needs %2:1"_s.arg(ratio, 0, 'f', 2).arg(minimum)));
    }

    void followsTheApplicationsVariantInEffect()
    {
        // The dark palette is set before the Application and Theme exist, so the default variant
        // starts out dark.
        const DarkSystemPalette darkSystem;
        Application application;
        Theme theme;
        QSignalSpy changed(&theme, &Theme::changed);

        // Default follows the (dark) system.
        QCOMPARE(application.RequestedThemeVariant(), Variant::Default);
        QCOMPARE(theme.Variant(), Variant::Dark);
        const QColor darkBackground = theme.WindowBackground();

        application.SetRequestedThemeVariant(Variant::Light);
        // Each change of the requested variant emits changed once.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(theme.Variant(), Variant::Light);
        QCOMPARE(theme.VariantName(), u"light"_s);
        QVERIFY(theme.WindowBackground().lightness() > 200);
        QVERIFY(theme.Foreground().lightness() < 80);

        application.SetRequestedThemeVariant(Variant::Dark);
        QCOMPARE(changed.size(), 2);
        QVERIFY(theme.IsDark());
        QCOMPARE(theme.VariantName(), u"dark"_s);
        // Requesting Dark explicitly gives the same background as Default did under the dark
        // system.
        QCOMPARE(theme.WindowBackground(), darkBackground);
        QVERIFY(theme.WindowBackground().lightness() < 60);
        QVERIFY(theme.Foreground().lightness() > 200);
        // The background's "#rrggbb" name with the '#' dropped, so always six hex digits.
        QCOMPARE(theme.BackgroundKey(), theme.WindowBackground().name().mid(1));
        QCOMPARE(theme.BackgroundKey().size(), 6);
    }

    void withoutAnApplicationFollowsTheSystem()
    {
        // No Application may be alive here; each earlier test's Application is destroyed when that
        // test returns.
        QCOMPARE(Application::Current(), nullptr);
        Theme theme;
        // The same Theme reports Dark inside the block and Light after it, so it reads the palette
        // on each query.
        QCOMPARE(theme.Variant(), Variant::Light);
        {
            const DarkSystemPalette darkSystem;
            QCOMPARE(theme.Variant(), Variant::Dark);
        }
        QCOMPARE(theme.Variant(), Variant::Light);
    }

    void statusBarResources()
    {
        Application application;
        Theme theme;
        for (const Variant variant : { Variant::Light, Variant::Dark }) {
            application.SetRequestedThemeVariant(variant);
            // The border thickness is the same fixed value in both variants, and the border brush
            // must differ from the background so the border shows.
            QCOMPARE(theme.StatusBarBorderThickness(), Korvane::Kit::Thickness(0, 1, 0, 0));
            QVERIFY(theme.StatusBarBorderBrush() != theme.StatusBarBackgroundBrush());
        }
    }
};

KORVANE_TEST_MAIN(TestTheme)
#include "tst_theme.moc"
