#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

namespace artwork {

// Packs square-or-not images of at most 256 x 256 into a Windows .ico.
// Images smaller than `pngFromSize` on both sides are stored as 32-bit BMP
// (BGRA rows bottom-up, then the 1-bit AND mask, rows padded to 32 bits);
// the rest are stored as PNG, which is what Windows expects for 256 px.
// Returns an empty array if an image is null or too large.
QByteArray encodeIco(const QList<QImage> &images, int pngFromSize = 256);

} // namespace artwork
