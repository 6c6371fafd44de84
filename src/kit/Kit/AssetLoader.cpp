#include "AssetLoader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

using namespace Qt::StringLiterals;

namespace Kit {

QByteArray AssetLoader::Open(const QUrl &url)
{
    if (url.scheme() != u"qrc"_s) {
        return {};
    }
    QFile file(u':' + url.path());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QIcon AssetLoader::LoadIcon(const QUrl &url)
{
    QByteArray bytes = Open(url);
    if (bytes.isEmpty()) {
        return {};
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    QIcon icon;
    do {
        const QImage image = reader.read();
        if (!image.isNull()) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
    } while (reader.jumpToNextImage());
    return icon;
}

} // namespace Kit
