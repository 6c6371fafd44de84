#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <array>

namespace artwork {

// The glyphs of the download's command bar. All are drawn on a 24-unit grid (the size
// they are mostly shown at) and scaled to the requested pixel size.
enum class Glyph { Start, Pause, Stop, Refresh };

inline constexpr std::array allGlyphs{Glyph::Start, Glyph::Pause, Glyph::Stop, Glyph::Refresh};

// File stem of the glyph's image, e.g. "start".
QString glyphName(Glyph glyph);

// Straight ARGB32 image of the glyph in one flat colour on a fully
// transparent ground.
QImage renderGlyph(Glyph glyph, int size, QColor colour);

} // namespace artwork
