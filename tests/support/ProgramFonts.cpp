/*
 * Registers the font files in the source tree, found through the build-time KORVANE_FONTS_DIR, as
 * two named font collections.
 */
#include "ProgramFonts.h"

#include <Kit/App/FontManager.h>

using namespace Qt::StringLiterals;

namespace Korvane::Testing {

bool RegisterProgramFonts()
{
    const QString fonts = QString::fromUtf8(KORVANE_FONTS_DIR);
    // The && stops at the first failure, so the CJK collection is not registered when Inter could
    // not be.
    return !Kit::FontManager::AddFontCollection(u"fonts:Inter"_s,
                { fonts + u"/Inter-Regular.otf"_s, fonts + u"/Inter-SemiBold.otf"_s, fonts + u"/Inter-Bold.otf"_s })
                .isEmpty()
        && !Kit::FontManager::AddFontCollection(u"fonts:KorvaneCJK"_s, { fonts + u"/KorvaneCJK-Regular.otf"_s })
                .isEmpty();
}

} // namespace Korvane::Testing
