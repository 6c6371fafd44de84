#pragma once

#include "AssetPackage.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace Korvane::Kit {

// Smaller copies of a package's PNG images, made when the program is built. An image drawn far
// below its stored size (a 256-pixel glyph on a 24-pixel button) is then taken from a smaller
// copy instead of decoded whole, and scaled down from there. Each step of scaling softens edges a
// little: by a third of a pixel from a copy less than twice the size drawn, which shows on a small
// glyph but not on a picture drawn large. So an image drawn under LargeSide pixels a side comes
// from the smallest copy at least twice its size, a larger one from the smallest copy at least its
// size; either matches the image scaled in one step within a few levels at its edges. The copies
// come in a package of their own, beside the asset package, which keeps exactly the program's files.
// A copy is stored as its pixels, so that drawing from it parses no PNG, neither the copy nor the
// image itself: the package also records each image's stored size.
//
//   sizes   three quarters and a half of the image, then of each half, rounded up, while both
//           sides stay at least SmallestSide pixels: 256 × 256 gives 192, 128, 96, 64, 48, 32,
//           24 and 16; steps that fine let a drawing at a round size often find a copy of exactly
//           its size (no scaling at all) or of twice it (an exact halving)
//   paths   the image's own path holds its stored size, int32 width and height; each copy lies
//           at the image's path followed by "@<width>x<height>": "/Assets/a.png@32x32"
//   copies  "KCPY", then int32 width, height, bytes per line and QImage::Format (premultiplied
//           ARGB32 as the packer writes them), then the rows; the package is written at Alignment,
//           which puts the rows where an image can be made over them in place. Integers are
//           little-endian, pixels as the machine that built the program holds them in memory.
//
// The images of an ICO icon are stored the same way, decoded in full: a platform that asks for
// every size of a window icon when the window is made (as X11 does) then decodes nothing, and
// loads no image plugin.
//
//   icons   the icon's own path holds int32 count, then each image's int32 width and height, in
//           the file's order; image i lies at the icon's path followed by "#<i>" in the form of
//           a copy: "/Assets/logo.ico#0". Images are numbered rather than named by their size,
//           since an icon may hold two of one size (at different colour depths).
//
// The build-time packer makes the copies and icon images by the same rules.
class ImageCopies
{
public:
    static constexpr int SmallestSide = 16;
    static constexpr int LargeSide = 64;
    // What the package of copies is written at: rows of pixels start on a 32-bit boundary.
    static constexpr int Alignment = 4;

    // Whether images at `path` get copies: PNG files.
    [[nodiscard]] static bool IsCopied(const QString &path);
    // The sizes of the copies of an image of `original` size, largest first.
    [[nodiscard]] static QList<QSize> Sizes(QSize original);
    [[nodiscard]] static QString CopyPath(const QString &path, QSize size);
    // The entry at an image's own path: its stored size.
    [[nodiscard]] static QByteArray SizeEntry(QSize original);
    // The entry of a copy: its pixels, premultiplied, behind their header.
    [[nodiscard]] static QByteArray CopyEntry(const QImage &copy);

    // Whether the images of an asset at `path` are stored decoded: ICO icons.
    [[nodiscard]] static bool IsIcon(const QString &path);
    [[nodiscard]] static QString IconImagePath(const QString &path, qsizetype index);
    // The entry at an icon's own path: its images' sizes. Each image's entry is a CopyEntry().
    [[nodiscard]] static QByteArray IconEntry(const QList<QSize> &sizes);

    explicit ImageCopies(AssetPackage package)
        : m_package(std::move(package))
    {
    }

    // The stored size of the image at `path`; nothing when the package has no copies of it.
    [[nodiscard]] std::optional<QSize> Original(const QString &path) const;
    // The copy of `size` of the image at `path`, made over the package's bytes, which it keeps
    // while it lives; a null image when there is no such copy or it is damaged.
    [[nodiscard]] QImage Copy(const QString &path, QSize size) const;
    // The copy to draw the image at `path`, stored at `original` size, at `target` from: the
    // smallest copy at least twice `target` (at least `target` from LargeSide up) in both
    // directions. A null image when no copy is that large, or the package has none of the image,
    // or that copy is damaged: then the image itself is the source.
    [[nodiscard]] QImage Best(const QString &path, QSize original, QSize target) const;

    // The images of the icon at `path` in the file's order, made over the package's bytes; none
    // when the package does not have them, or any of them is damaged.
    [[nodiscard]] QList<QImage> IconImages(const QString &path) const;

private:
    // The image stored at `entryPath`, which must be of `size`; a null image when it is damaged.
    [[nodiscard]] QImage Stored(const QString &entryPath, QSize size) const;

    AssetPackage m_package;
};

} // namespace Korvane::Kit
