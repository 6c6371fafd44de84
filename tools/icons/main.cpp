// korvane-icon-theme: writes an application's icons for the freedesktop icon theme at build time.
//
//   korvane-icon-theme ICON.ico OUTDIR NAME
//
// Each image of the ICO icon becomes OUTDIR/<w>x<h>/apps/NAME.png, so the desktop's icon and the
// window's icon are the same pictures. Of two images of one size the first (the file's order) wins.

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QList>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "korvane-icon-theme: %s\n", qPrintable(message));
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        Fail(u"usage: korvane-icon-theme ICON.ico OUTDIR NAME"_s);
    }
    const QString &icon = arguments[1];
    const QDir output(arguments[2]);
    const QString &name = arguments[3];

    QImageReader reader(icon, "ico");
    reader.setAutoDetectImageFormat(false);
    QList<QSize> written;
    for (int index = 0; index < reader.imageCount(); ++index) {
        const QImage image = reader.jumpToImage(index) ? reader.read() : QImage();
        if (image.isNull()) {
            Fail(u"cannot decode image %1 of %2: %3"_s.arg(index).arg(icon, reader.errorString()));
        }
        if (written.contains(image.size())) {
            continue;
        }
        const QString directory = u"%1x%2/apps"_s.arg(image.width()).arg(image.height());
        const QString file = output.filePath(directory + u'/' + name + u".png"_s);
        if (!output.mkpath(directory) || !image.convertToFormat(QImage::Format_ARGB32).save(file, "png")) {
            Fail(u"cannot write %1"_s.arg(file));
        }
        written.append(image.size());
    }
    if (written.isEmpty()) {
        Fail(u"%1 is not an ICO icon, or holds no images"_s.arg(icon));
    }
    return 0;
}
