#pragma once

#include <QByteArray>
#include <QIconEngine>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>

#include <memory>

namespace Korvane::Kit {

// An icon drawn from the images of an ICO file: either decoded already, when the program was
// built, or each decoded only when a pixmap that needs it is asked for. Then making the icon reads
// nothing but the file's directory of image sizes, so a window icon costs next to nothing on a
// platform that never draws it.
//
// A request is served from the smallest stored image that covers it (else the largest), scaled
// down when it is larger than asked and never scaled up, as QIcon does with added pixmaps. Every
// mode and state shows the same images. Copies made by clone() share the decoded images.
class IcoIconEngine : public QIconEngine
{
public:
    // An engine over `bytes` (shared, not copied); null, with `error` set, when they are not an ICO
    // file holding at least one image. `name` names the icon in messages.
    [[nodiscard]] static std::unique_ptr<IcoIconEngine> TryCreate(
        const QByteArray &bytes, const QString &name, QString &error);
    // An engine over an ICO file's `images`, decoded already, in the file's order; null when there
    // are none.
    [[nodiscard]] static std::unique_ptr<IcoIconEngine> FromImages(QList<QImage> images);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString key() const override;
    QIconEngine *clone() const override;
    bool isNull() override;

private:
    struct Images
    {
        // The ICO file and its name, when its images are decoded here.
        QByteArray bytes;
        QString name;
        // In file order.
        QList<QSize> sizes;
        QMutex lock;
        // By image number; a null image once decoding has been tried and failed. Images decoded
        // already are all tried.
        QList<QImage> decoded;
        QList<bool> tried;
    };

    explicit IcoIconEngine(std::shared_ptr<Images> images);

    // The number of the image that serves a request for `size`.
    [[nodiscard]] qsizetype Pick(QSize size) const;
    // Image `index`, decoded on first use; a null image, with one warning, when it does not decode.
    [[nodiscard]] QImage Decoded(qsizetype index) const;

    std::shared_ptr<Images> m_images;
};

} // namespace Korvane::Kit
