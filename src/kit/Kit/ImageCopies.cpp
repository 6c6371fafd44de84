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
    QList<QSize> sizes;
    QSize size = original;
    while (true) {
        size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
        if (size.width() < SmallestSide || size.height() < SmallestSide) {
            return sizes;
        }
        sizes.append(size);
    }
}

QString ImageCopies::CopyPath(const QString &path, QSize size)
{
    return u"%1@%2x%3"_s.arg(path).arg(size.width()).arg(size.height());
}

std::optional<QByteArray> ImageCopies::Best(const QString &path, QSize original, QSize target) const
{
    const QList<QSize> sizes = Sizes(original);
    const int factor = std::min(target.width(), target.height()) < LargeSide ? 2 : 1;
    for (auto size = sizes.crbegin(); size != sizes.crend(); ++size) {
        if (size->width() >= factor * target.width() && size->height() >= factor * target.height()) {
            return m_package.Data(CopyPath(path, *size));
        }
    }
    return std::nullopt;
}

} // namespace Kit
