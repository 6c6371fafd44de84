#pragma once

#include <Kit/App/Application.h>
#include "Thickness.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Kit {

struct ThemePalette;

// The kit's colours and metrics, for the theme variant in effect. QML reads them through the
// `Theme` singleton of Korvane.Kit; every property notifies `changed`, so a binding that reads
// one repaints at once when the variant changes.
//
// The variant in effect is that of the application object (Application::actualThemeVariant);
// without one, that of the system.
//
// Colours (each a `color`, for the variant in effect):
//   windowBackground, foreground, secondaryForeground, disabledForeground,
//   border (dividers), controlBorder,
//   controlFill, controlFillHover, controlFillPressed, controlFillDisabled,
//   subtleFillHover, subtleFillPressed (translucent, laid over whatever is behind),
//   focusRing,
//   accent, accentHover, accentPressed, accentForeground (text on accent), accentText (accent
//   text on the window or a subtle fill), accentSubtleFillHover, accentSubtleFillPressed,
//   danger, dangerHover, dangerPressed, dangerForeground, dangerText, dangerSubtleFillHover,
//   dangerSubtleFillPressed,
//   success, successForeground, successText,
//   warning, warningForeground (the colour of warnings, and the text drawn on it),
//   captionCloseFill, captionCloseFillPressed, captionCloseForeground (a window's close caption
//   button under the pointer: the same red in both variants, as desktops draw it),
//   shadow (the darkest tone of a raised surface's shadow; translucent),
//   progressTrack, toolTipBackground, toolTipForeground, toolTipBorder.
// Named resources: StatusBarBackgroundBrush, StatusBarBorderBrush, StatusBarForegroundBrush,
//   Container1BackgroundBrush (colours), StatusBarBorderThickness (a `thickness`).
// Metrics: cornerRadius, focusRingWidth, scaleUnit (the layout scale unit, 6 px; writable).
// Variant: variant (Application.Light or Application.Dark), isDark, variantName ("light" or
//   "dark"), backgroundKey (windowBackground as "rrggbb", for adaptive image URLs).
// toggleVariant(): asks the application object for the other variant (see its comment below).
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Korvane::Kit::Application::ThemeVariant variant READ Variant NOTIFY changed)
    Q_PROPERTY(bool isDark READ IsDark NOTIFY changed)
    Q_PROPERTY(QString variantName READ VariantName NOTIFY changed)
    Q_PROPERTY(QString backgroundKey READ BackgroundKey NOTIFY changed)

    Q_PROPERTY(QColor windowBackground READ WindowBackground NOTIFY changed)
    Q_PROPERTY(QColor foreground READ Foreground NOTIFY changed)
    Q_PROPERTY(QColor secondaryForeground READ SecondaryForeground NOTIFY changed)
    Q_PROPERTY(QColor disabledForeground READ DisabledForeground NOTIFY changed)
    Q_PROPERTY(QColor border READ Border NOTIFY changed)
    Q_PROPERTY(QColor controlBorder READ ControlBorder NOTIFY changed)
    Q_PROPERTY(QColor controlFill READ ControlFill NOTIFY changed)
    Q_PROPERTY(QColor controlFillHover READ ControlFillHover NOTIFY changed)
    Q_PROPERTY(QColor controlFillPressed READ ControlFillPressed NOTIFY changed)
    Q_PROPERTY(QColor controlFillDisabled READ ControlFillDisabled NOTIFY changed)
    Q_PROPERTY(QColor subtleFillHover READ SubtleFillHover NOTIFY changed)
    Q_PROPERTY(QColor subtleFillPressed READ SubtleFillPressed NOTIFY changed)
    Q_PROPERTY(QColor focusRing READ FocusRing NOTIFY changed)
    Q_PROPERTY(QColor accent READ Accent NOTIFY changed)
    Q_PROPERTY(QColor accentHover READ AccentHover NOTIFY changed)
    Q_PROPERTY(QColor accentPressed READ AccentPressed NOTIFY changed)
    Q_PROPERTY(QColor accentForeground READ AccentForeground NOTIFY changed)
    Q_PROPERTY(QColor accentText READ AccentText NOTIFY changed)
    Q_PROPERTY(QColor accentSubtleFillHover READ AccentSubtleFillHover NOTIFY changed)
    Q_PROPERTY(QColor accentSubtleFillPressed READ AccentSubtleFillPressed NOTIFY changed)
    Q_PROPERTY(QColor danger READ Danger NOTIFY changed)
    Q_PROPERTY(QColor dangerHover READ DangerHover NOTIFY changed)
    Q_PROPERTY(QColor dangerPressed READ DangerPressed NOTIFY changed)
    Q_PROPERTY(QColor dangerForeground READ DangerForeground NOTIFY changed)
    Q_PROPERTY(QColor dangerText READ DangerText NOTIFY changed)
    Q_PROPERTY(QColor dangerSubtleFillHover READ DangerSubtleFillHover NOTIFY changed)
    Q_PROPERTY(QColor dangerSubtleFillPressed READ DangerSubtleFillPressed NOTIFY changed)
    Q_PROPERTY(QColor success READ Success NOTIFY changed)
    Q_PROPERTY(QColor successForeground READ SuccessForeground NOTIFY changed)
    Q_PROPERTY(QColor successText READ SuccessText NOTIFY changed)
    Q_PROPERTY(QColor warning READ Warning NOTIFY changed)
    Q_PROPERTY(QColor warningForeground READ WarningForeground NOTIFY changed)
    Q_PROPERTY(QColor captionCloseFill READ CaptionCloseFill NOTIFY changed)
    Q_PROPERTY(QColor captionCloseFillPressed READ CaptionCloseFillPressed NOTIFY changed)
    Q_PROPERTY(QColor captionCloseForeground READ CaptionCloseForeground NOTIFY changed)
    Q_PROPERTY(QColor shadow READ Shadow NOTIFY changed)
    Q_PROPERTY(QColor progressTrack READ ProgressTrack NOTIFY changed)
    Q_PROPERTY(QColor toolTipBackground READ ToolTipBackground NOTIFY changed)
    Q_PROPERTY(QColor toolTipForeground READ ToolTipForeground NOTIFY changed)
    Q_PROPERTY(QColor toolTipBorder READ ToolTipBorder NOTIFY changed)

    Q_PROPERTY(QColor StatusBarBackgroundBrush READ StatusBarBackgroundBrush NOTIFY changed)
    Q_PROPERTY(QColor StatusBarBorderBrush READ StatusBarBorderBrush NOTIFY changed)
    Q_PROPERTY(Korvane::Kit::Thickness StatusBarBorderThickness READ StatusBarBorderThickness NOTIFY changed)
    Q_PROPERTY(QColor StatusBarForegroundBrush READ StatusBarForegroundBrush NOTIFY changed)
    Q_PROPERTY(QColor Container1BackgroundBrush READ Container1BackgroundBrush NOTIFY changed)

    Q_PROPERTY(qreal cornerRadius READ CornerRadius CONSTANT)
    Q_PROPERTY(qreal focusRingWidth READ FocusRingWidth CONSTANT)
    Q_PROPERTY(qreal scaleUnit READ ScaleUnit WRITE SetScaleUnit NOTIFY scaleUnitChanged)

public:
    explicit Theme(QObject *parent = nullptr);
    ~Theme() override;

    [[nodiscard]] Application::ThemeVariant Variant() const { return m_variant; }
    [[nodiscard]] bool IsDark() const { return m_variant == Application::ThemeVariant::Dark; }
    [[nodiscard]] QString VariantName() const;
    [[nodiscard]] QString BackgroundKey() const;

    [[nodiscard]] QColor WindowBackground() const;
    [[nodiscard]] QColor Foreground() const;
    [[nodiscard]] QColor SecondaryForeground() const;
    [[nodiscard]] QColor DisabledForeground() const;
    [[nodiscard]] QColor Border() const;
    [[nodiscard]] QColor ControlBorder() const;
    [[nodiscard]] QColor ControlFill() const;
    [[nodiscard]] QColor ControlFillHover() const;
    [[nodiscard]] QColor ControlFillPressed() const;
    [[nodiscard]] QColor ControlFillDisabled() const;
    [[nodiscard]] QColor SubtleFillHover() const;
    [[nodiscard]] QColor SubtleFillPressed() const;
    [[nodiscard]] QColor FocusRing() const;
    [[nodiscard]] QColor Accent() const;
    [[nodiscard]] QColor AccentHover() const;
    [[nodiscard]] QColor AccentPressed() const;
    [[nodiscard]] QColor AccentForeground() const;
    [[nodiscard]] QColor AccentText() const;
    [[nodiscard]] QColor AccentSubtleFillHover() const;
    [[nodiscard]] QColor AccentSubtleFillPressed() const;
    [[nodiscard]] QColor Danger() const;
    [[nodiscard]] QColor DangerHover() const;
    [[nodiscard]] QColor DangerPressed() const;
    [[nodiscard]] QColor DangerForeground() const;
    [[nodiscard]] QColor DangerText() const;
    [[nodiscard]] QColor DangerSubtleFillHover() const;
    [[nodiscard]] QColor DangerSubtleFillPressed() const;
    [[nodiscard]] QColor Success() const;
    [[nodiscard]] QColor SuccessForeground() const;
    [[nodiscard]] QColor SuccessText() const;
    [[nodiscard]] QColor Warning() const;
    [[nodiscard]] QColor WarningForeground() const;
    [[nodiscard]] QColor CaptionCloseFill() const;
    [[nodiscard]] QColor CaptionCloseFillPressed() const;
    [[nodiscard]] QColor CaptionCloseForeground() const;
    [[nodiscard]] QColor Shadow() const;
    [[nodiscard]] QColor ProgressTrack() const;
    [[nodiscard]] QColor ToolTipBackground() const;
    [[nodiscard]] QColor ToolTipForeground() const;
    [[nodiscard]] QColor ToolTipBorder() const;

    [[nodiscard]] QColor StatusBarBackgroundBrush() const;
    [[nodiscard]] QColor StatusBarBorderBrush() const;
    [[nodiscard]] Thickness StatusBarBorderThickness() const;
    [[nodiscard]] QColor StatusBarForegroundBrush() const;
    [[nodiscard]] QColor Container1BackgroundBrush() const;

    [[nodiscard]] static qreal CornerRadius() { return 4; }
    [[nodiscard]] static qreal FocusRingWidth() { return 2; }
    [[nodiscard]] qreal ScaleUnit() const { return m_scaleUnit; }
    void SetScaleUnit(qreal unit);

    // Requests Light from the application object when the variant in effect is Dark, and Dark
    // otherwise. Without an application object (a window built on its own) it does nothing.
    Q_INVOKABLE void toggleVariant();

Q_SIGNALS:
    void changed();
    void scaleUnitChanged();

private:
    void Update();
    [[nodiscard]] const ThemePalette &Palette() const;

    QPointer<Application> m_application;
    Application::ThemeVariant m_variant = Application::ThemeVariant::Light;
    qreal m_scaleUnit = 6;
};

} // namespace Korvane::Kit
