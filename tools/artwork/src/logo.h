#pragma once

#include <QImage>

namespace artwork {

// Edge length the maker's emblem is designed at; other sizes are drawn from
// the same shapes scaled, not resampled from this one.
inline constexpr int kLogoDesignSize = 398;

// The maker's emblem: a white badge holding a ring of three swooshes, on a
// transparent ground. Straight ARGB32, size x size pixels.
QImage renderLogo(int size);

} // namespace artwork
