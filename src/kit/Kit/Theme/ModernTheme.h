#pragma once

#include "Style.h"

#include <QFlags>

namespace Korvane::Kit {

// The kit's look, as an entry of the application's style list. The colours and metrics it
// stands for are read in QML through the Theme singleton; the optional style families say which
// of the kit's extra control families the theme also styles. The kit has none of those families
// yet: the setting is kept because the application's start-up chooses ProfessionalControls.
class ModernTheme final : public IStyle
{
public:
    enum class StyleFamily {
        None = 0,
        ColorPicker = 1,
        DataGrid = 2,
        // The bar, docking and general-purpose control families.
        ProfessionalControls = 16,
        All = ColorPicker | DataGrid | ProfessionalControls,
    };
    Q_DECLARE_FLAGS(StyleFamilies, StyleFamily)

    [[nodiscard]] StyleFamilies OptionalStyleFamilies() const { return m_families; }
    void SetOptionalStyleFamilies(StyleFamilies families) { m_families = families; }

    [[nodiscard]] bool Styles(StyleFamily family) const { return m_families.testFlag(family); }

private:
    StyleFamilies m_families = StyleFamily::None;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(ModernTheme::StyleFamilies)

} // namespace Korvane::Kit
