/*
 * Chooses which stored smaller copy of a PNG image to decode. Sizes derives the copy sizes from
 * the original, CopyPath names each copy in the package, and Best scans those sizes to find the
 * smallest one that covers the drawn size.
 */
#include "ImageCopies.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Kit {

bool ImageCopies::IsCopied(const QString &path)
{
    return path.endsWith(u".png"_s, Qt::CaseInsensitive);
}

QList<QSize> ImageCopies::Sizes(QSize original)
{
    // Three quarters and a half of the original, then of each half: 3/4, 1/2, 3/8, 1/4, 3/16, …
    // Each side is rounded up, from the original rather than from the copy before.
    const auto part = [original](qint64 numerator, qint64 denominator) {
        // The products are taken in qint64 and rounded up by adding denominator minus one: 3/8 of
        // 100 is 37.5, which gives 38.
        return QSize(int((original.width() * numerator + denominator - 1) / denominator),
            int((original.height() * numerator + denominator - 1) / denominator));
    };
    QList<QSize> sizes;
    // An empty or negative original size has no copies.
    if (original.isEmpty()) {
        return sizes;
    }
    for (qint64 half = 2;; half *= 2) {
        for (const QSize size : { part(3, 2 * half), part(1, half) }) {
            // Sizes shrink at every step, so the first side below SmallestSide ends the list: 256
            // × 20 gives no copies, because 192 × 15 already fails.
            if (size.width() < SmallestSide || size.height() < SmallestSide) {
                return sizes;
            }
            sizes.append(size);
        }
    }
}

QString ImageCopies::CopyPath(const QString &path, QSize size)
{
    return u"%1@%2x%3"_s.arg(path).arg(size.width()).arg(size.height());
}

std::optional<QByteArray> ImageCopies::Best(const QString &path, QSize original, QSize target) const
{
    const QList<QSize> sizes = Sizes(original);
    // The smaller side of the target picks the factor. A 24 × 24 target on a 256 image needs 48
    // and gets the 48 copy; a 100 × 100 target needs 100 and gets 128.
    const int factor = std::min(target.width(), target.height()) < LargeSide ? 2 : 1;
    // Reverse order walks from the smallest copy upward, so the first match is the smallest copy
    // that is large enough.
    for (auto size = sizes.crbegin(); size != sizes.crend(); ++size) {
        if (size->width() >= factor * target.width() && size->height() >= factor * target.height()) {
            return m_package.Data(CopyPath(path, *size));
        }
    }
    return std::nullopt;
}

} // namespace Kit
