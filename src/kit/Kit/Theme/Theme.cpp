/*
 * Supplies the kit's colours and metrics to QML by picking one of two fixed palettes according to
 * the theme variant in effect. The constructor connects Update to the application object's variant
 * signal, or to a SystemThemeWatcher when there is none, and then calls it once. Update caches the
 * variant in m_variant and emits changed only when it moves. Every property getter reads its field
 * from Palette(), which chooses the dark or light table from that cached variant, so no getter
 * queries the application.
 */
#include "Theme.h"

#include "SystemThemeWatcher.h"

#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace Korvane::Kit {

// Every text colour reaches a contrast ratio of at least 4.5:1 on the backgrounds it is drawn on
// (window, Container1 and status bar grounds, control fills, the subtle fills laid over them,
// and the accent, danger, success, warning and caption-close fills), and the progress fills and
// the type colours of toasts 3:1 on their track or card.
struct ThemePalette
{
    // A new field must go into both palettes in this same order, since designated initializers
    // must follow declaration order; a field left out stays a default, invalid QColor.
    QColor windowBackground, foreground, secondaryForeground, disabledForeground;
    QColor border, controlBorder;
    QColor controlFill, controlFillHover, controlFillPressed, controlFillDisabled;
    // Translucent, so the same tint shifts whatever ground lies beneath; alpha 18 of 255 covers
    // about 7 %.
    QColor subtleFillHover, subtleFillPressed;
    QColor focusRing;
    QColor accent, accentHover, accentPressed, accentForeground, accentText, accentSubtleFillHover,
        accentSubtleFillPressed;
    QColor danger, dangerHover, dangerPressed, dangerForeground, dangerText, dangerSubtleFillHover,
        dangerSubtleFillPressed;
    QColor success, successForeground, successText;
    QColor warning, warningForeground;
    // Both palettes give these the same values.
    QColor captionCloseFill, captionCloseFillPressed, captionCloseForeground;
    // Light uses a slate tint at alpha 56, dark uses black at alpha 150, about 59 % cover.
    QColor shadow;
    QColor progressTrack;
    QColor toolTipBackground, toolTipForeground, toolTipBorder;
    QColor statusBarBackground, statusBarBorder, statusBarForeground;
    // Both palettes set only the top side to 1, so the status bar gets a single line along its top
    // edge.
    Thickness statusBarBorderThickness;
    QColor container1Background;
};

namespace {

// QColor::fromRgb(QRgb) ignores the alpha byte, so every colour built here is opaque; 0xf7f8fa
// gives red f7, green f8, blue fa.
QColor Rgb(QRgb rgb)
{
    return QColor::fromRgb(rgb);
}

// Alpha runs from 0 (clear) to 255 (opaque); 31, for instance, covers about 12 % of what is
// behind.
QColor Translucent(QRgb rgb, int alpha)
{
    QColor color = QColor::fromRgb(rgb);
    color.setAlpha(alpha);
    return color;
}

// Built once, on first call, as a function-local static (initialised once even across threads) and
// returned by reference, so each getter copies only the one colour it needs.
const ThemePalette &LightPalette()
{
    static const ThemePalette palette {
        .windowBackground = Rgb(0xf7f8fa),
        .foreground = Rgb(0x1e293b),
        .secondaryForeground = Rgb(0x4b5768),
        .disabledForeground = Rgb(0x9aa4b2),
        .border = Rgb(0xdde2e8),
        .controlBorder = Rgb(0xcfd6df),
        .controlFill = Rgb(0xffffff),
        .controlFillHover = Rgb(0xf3f5f8),
        .controlFillPressed = Rgb(0xe7ebf0),
        .controlFillDisabled = Rgb(0xf1f3f6),
        .subtleFillHover = Translucent(0x0f172a, 18),
        .subtleFillPressed = Translucent(0x0f172a, 31),
        .focusRing = Rgb(0x2563eb),
        .accent = Rgb(0x2563eb),
        .accentHover = Rgb(0x1d4ed8),
        .accentPressed = Rgb(0x1e40af),
        .accentForeground = Rgb(0xffffff),
        .accentText = Rgb(0x1d4ed8),
        .accentSubtleFillHover = Translucent(0x2563eb, 26),
        .accentSubtleFillPressed = Translucent(0x2563eb, 41),
        .danger = Rgb(0xc62828),
        .dangerHover = Rgb(0xb71c1c),
        .dangerPressed = Rgb(0x9f1818),
        .dangerForeground = Rgb(0xffffff),
        .dangerText = Rgb(0xb91c1c),
        .dangerSubtleFillHover = Translucent(0xdc2626, 26),
        .dangerSubtleFillPressed = Translucent(0xdc2626, 36),
        .success = Rgb(0x15803d),
        .successForeground = Rgb(0xffffff),
        .successText = Rgb(0x166534),
        .warning = Rgb(0xb45309),
        .warningForeground = Rgb(0xffffff),
        .captionCloseFill = Rgb(0xc42b1c),
        .captionCloseFillPressed = Rgb(0xa82416),
        .captionCloseForeground = Rgb(0xffffff),
        .shadow = Translucent(0x0f172a, 56),
        .progressTrack = Rgb(0xdce2ea),
        .toolTipBackground = Rgb(0xffffff),
        .toolTipForeground = Rgb(0x1e293b),
        .toolTipBorder = Rgb(0xcfd6df),
        .statusBarBackground = Rgb(0xeef1f5),
        .statusBarBorder = Rgb(0xdde2e8),
        .statusBarForeground = Rgb(0x4b5768),
        .statusBarBorderThickness = Thickness(0, 1, 0, 0),
        .container1Background = Rgb(0xeef1f5),
    };
    return palette;
}

// Same lifetime as LightPalette; the caption-close colours match the light ones, while the accent
// and danger fills are lighter here and carry dark foregrounds.
const ThemePalette &DarkPalette()
{
    static const ThemePalette palette {
        .windowBackground = Rgb(0x1c1f24),
        .foreground = Rgb(0xe8eaed),
        .secondaryForeground = Rgb(0xa6adb8),
        .disabledForeground = Rgb(0x5f6670),
        .border = Rgb(0x2f343b),
        .controlBorder = Rgb(0x3a4048),
        .controlFill = Rgb(0x2b2f36),
        .controlFillHover = Rgb(0x33383f),
        .controlFillPressed = Rgb(0x3b4048),
        .controlFillDisabled = Rgb(0x24272c),
        .subtleFillHover = Translucent(0xffffff, 18),
        .subtleFillPressed = Translucent(0xffffff, 31),
        .focusRing = Rgb(0x60a5fa),
        .accent = Rgb(0x60a5fa),
        .accentHover = Rgb(0x7cb5fb),
        .accentPressed = Rgb(0x4b94f0),
        .accentForeground = Rgb(0x0b1220),
        .accentText = Rgb(0x7cb5fb),
        .accentSubtleFillHover = Translucent(0x60a5fa, 31),
        .accentSubtleFillPressed = Translucent(0x60a5fa, 46),
        .danger = Rgb(0xf87171),
        .dangerHover = Rgb(0xfa8c8c),
        .dangerPressed = Rgb(0xef5d5d),
        .dangerForeground = Rgb(0x1a0b0b),
        .dangerText = Rgb(0xfb8c8c),
        .dangerSubtleFillHover = Translucent(0xf87171, 31),
        .dangerSubtleFillPressed = Translucent(0xf87171, 41),
        .success = Rgb(0x4ade80),
        .successForeground = Rgb(0x05200f),
        .successText = Rgb(0x4ade80),
        .warning = Rgb(0xfbbf24),
        .warningForeground = Rgb(0x1f1300),
        .captionCloseFill = Rgb(0xc42b1c),
        .captionCloseFillPressed = Rgb(0xa82416),
        .captionCloseForeground = Rgb(0xffffff),
        .shadow = Translucent(0x000000, 150),
        .progressTrack = Rgb(0x343a42),
        .toolTipBackground = Rgb(0x2b2f36),
        .toolTipForeground = Rgb(0xe8eaed),
        .toolTipBorder = Rgb(0x3a4048),
        .statusBarBackground = Rgb(0x17191d),
        .statusBarBorder = Rgb(0x2f343b),
        .statusBarForeground = Rgb(0xa6adb8),
        .statusBarBorderThickness = Thickness(0, 1, 0, 0),
        .container1Background = Rgb(0x23272d),
    };
    return palette;
}

} // namespace

// Application::Current() is read only here; the QPointer turns null if that object is later
// destroyed, after which Update reads the system variant.
Theme::Theme(QObject *parent)
    : QObject(parent)
    , m_application(Application::Current())
{
    if (m_application) {
        connect(m_application, &Application::actualThemeVariantChanged, this, &Theme::Update);
    } else {
        // The watcher is a child of this theme, so it is deleted with it; its changed signal runs
        // Update on each palette or theme event.
        connect(new SystemThemeWatcher(this), &SystemThemeWatcher::changed, this, &Theme::Update);
    }
    // Moves m_variant off its Light default; when the source is already Dark this emits changed
    // during construction, before any outside code holds the object.
    Update();
}

Theme::~Theme() = default;

void Theme::Update()
{
    // The application's actual variant wins; SystemThemeVariant is asked only when there is no
    // application object.
    const Application::ThemeVariant variant
        = m_application ? m_application->ActualThemeVariant() : Application::SystemThemeVariant();
    // Emitting only on a real change keeps every colour binding from re-evaluating on events that
    // leave the variant as it was, such as a system palette change within the same variant.
    if (m_variant != variant) {
        m_variant = variant;
        Q_EMIT changed();
    }
}

// Chooses from the cached m_variant, so all getters agree with one another until the next Update.
const ThemePalette &Theme::Palette() const
{
    return IsDark() ? DarkPalette() : LightPalette();
}

QString Theme::VariantName() const
{
    return IsDark() ? u"dark"_s : u"light"_s;
}

QString Theme::BackgroundKey() const
{
    // name(HexRgb) gives "#rrggbb"; dropping the first character leaves "f7f8fa" for the light
    // window and "1c1f24" for the dark one.
    return WindowBackground().name(QColor::HexRgb).mid(1).toLower();
}

void Theme::toggleVariant()
{
    // The theme does not change here: m_variant follows only when the application emits
    // actualThemeVariantChanged and Update runs.
    if (m_application) {
        // Decides from the application's actual variant, not the cached one: Dark asks for Light,
        // and anything else asks for Dark.
        m_application->SetRequestedThemeVariant(m_application->ActualThemeVariant() == Application::ThemeVariant::Dark
                                                    ? Application::ThemeVariant::Light
                                                    : Application::ThemeVariant::Dark);
    }
}

void Theme::SetScaleUnit(qreal unit)
{
    // qFuzzyCompare treats near-equal values as equal, so writing 6.0 over 6 emits nothing;
    // scaleUnitChanged is separate from changed, so colour bindings are not re-evaluated.
    if (qFuzzyCompare(m_scaleUnit, unit)) {
        return;
    }
    m_scaleUnit = unit;
    Q_EMIT scaleUnitChanged();
}

// clang-format off
QColor Theme::WindowBackground() const { return Palette().windowBackground; }
// Every getter here copies one field from Palette() on each call, so a value read after changed
// already reflects the new variant.
QColor Theme::Foreground() const { return Palette().foreground; }
QColor Theme::SecondaryForeground() const { return Palette().secondaryForeground; }
QColor Theme::DisabledForeground() const { return Palette().disabledForeground; }
QColor Theme::Border() const { return Palette().border; }
QColor Theme::ControlBorder() const { return Palette().controlBorder; }
QColor Theme::ControlFill() const { return Palette().controlFill; }
QColor Theme::ControlFillHover() const { return Palette().controlFillHover; }
QColor Theme::ControlFillPressed() const { return Palette().controlFillPressed; }
QColor Theme::ControlFillDisabled() const { return Palette().controlFillDisabled; }
QColor Theme::SubtleFillHover() const { return Palette().subtleFillHover; }
QColor Theme::SubtleFillPressed() const { return Palette().subtleFillPressed; }
QColor Theme::FocusRing() const { return Palette().focusRing; }
QColor Theme::Accent() const { return Palette().accent; }
QColor Theme::AccentHover() const { return Palette().accentHover; }
QColor Theme::AccentPressed() const { return Palette().accentPressed; }
QColor Theme::AccentForeground() const { return Palette().accentForeground; }
QColor Theme::AccentText() const { return Palette().accentText; }
QColor Theme::AccentSubtleFillHover() const { return Palette().accentSubtleFillHover; }
QColor Theme::AccentSubtleFillPressed() const { return Palette().accentSubtleFillPressed; }
QColor Theme::Danger() const { return Palette().danger; }
QColor Theme::DangerHover() const { return Palette().dangerHover; }
QColor Theme::DangerPressed() const { return Palette().dangerPressed; }
QColor Theme::DangerForeground() const { return Palette().dangerForeground; }
QColor Theme::DangerText() const { return Palette().dangerText; }
QColor Theme::DangerSubtleFillHover() const { return Palette().dangerSubtleFillHover; }
QColor Theme::DangerSubtleFillPressed() const { return Palette().dangerSubtleFillPressed; }
QColor Theme::Success() const { return Palette().success; }
QColor Theme::SuccessForeground() const { return Palette().successForeground; }
QColor Theme::SuccessText() const { return Palette().successText; }
QColor Theme::Warning() const { return Palette().warning; }
QColor Theme::WarningForeground() const { return Palette().warningForeground; }
QColor Theme::CaptionCloseFill() const { return Palette().captionCloseFill; }
QColor Theme::CaptionCloseFillPressed() const { return Palette().captionCloseFillPressed; }
QColor Theme::CaptionCloseForeground() const { return Palette().captionCloseForeground; }
QColor Theme::Shadow() const { return Palette().shadow; }
QColor Theme::ProgressTrack() const { return Palette().progressTrack; }
QColor Theme::ToolTipBackground() const { return Palette().toolTipBackground; }
QColor Theme::ToolTipForeground() const { return Palette().toolTipForeground; }
QColor Theme::ToolTipBorder() const { return Palette().toolTipBorder; }
QColor Theme::StatusBarBackgroundBrush() const { return Palette().statusBarBackground; }
QColor Theme::StatusBarBorderBrush() const { return Palette().statusBarBorder; }
// Not a colour but a Thickness value: top side 1 and the other sides 0 in both variants.
Thickness Theme::StatusBarBorderThickness() const { return Palette().statusBarBorderThickness; }
QColor Theme::StatusBarForegroundBrush() const { return Palette().statusBarForeground; }
QColor Theme::Container1BackgroundBrush() const { return Palette().container1Background; }
// clang-format on

} // namespace Korvane::Kit
