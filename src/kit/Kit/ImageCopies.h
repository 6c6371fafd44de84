#pragma once

#include "AssetPackage.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace Kit {

// Smaller copies of a package's PNG images, made when the program is built. An image drawn far
// below its stored size (a 256-pixel glyph on a 24-pixel button) is then decoded from a smaller
// copy instead of whole, and scaled down from there. Each step of scaling softens edges a little:
// by a third of a pixel from a copy less than twice the size drawn, which shows on a small glyph
// but not on a picture drawn large. So an image drawn under LargeSide pixels a side comes from the
// smallest copy at least twice its size, a larger one from the smallest copy at least its size;
// either matches the image scaled in one step within a few levels at its edges. The copies come
// in a package of their own, beside the asset package, which keeps exactly the program's files.
//
//   sizes   three quarters and a half of the image, then of each half, rounded up, while both
//           sides stay at least SmallestSide pixels: 256 × 256 gives 192, 128, 96, 64, 48, 32,
//           24 and 16; steps that fine let a drawing at a round size often find a copy of exactly
//           its size (no scaling at all) or of twice it (an exact halving)
//   paths   the image's path followed by "@<width>x<height>": "/Assets/a.png@32x32"
//
// QtCore only: the build-time packer makes the copies by the same rules.
class ImageCopies
{
public:
    static constexpr int SmallestSide = 16;
    static constexpr int LargeSide = 64;

    // Whether images at `path` get copies: PNG files.
    [[nodiscard]] static bool IsCopied(const QString &path);
    // The sizes of the copies of an image of `original` size, largest first.
    [[nodiscard]] static QList<QSize> Sizes(QSize original);
    [[nodiscard]] static QString CopyPath(const QString &path, QSize size);

    explicit ImageCopies(AssetPackage package)
        : m_package(std::move(package))
    {
    }

    // The bytes to decode for the image at `path`, stored at `original` size, when it is drawn at
    // `target`: the smallest copy at least twice `target` (at least `target` from LargeSide up) in
    // both directions. Nothing when no copy is that large, or the package has none of the image: then the image itself is the source.
    [[nodiscard]] std::optional<QByteArray> Best(const QString &path, QSize original, QSize target) const;

private:
    AssetPackage m_package;
};

} // namespace Kit
