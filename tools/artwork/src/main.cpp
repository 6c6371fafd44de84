// korvane-artwork OUTDIR
//
// Draws the client's bitmap assets into OUTDIR:
//   Images/{start,pause,stop,refresh}.png       black glyphs, 256 px
//   Images/{start,pause,stop,refresh}-dark.png  the same in white
//   orvani.png                                  the maker's emblem, 398 px
//   logo.ico                                    the emblem at 16..256 px
// The output is the same byte for byte on every run.

#include "glyphs.h"
#include "ico.h"
#include "logo.h"

#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QSaveFile>

#include <cstdio>

namespace {

// Edge in pixels of every glyph PNG.
constexpr int kGlyphSize = 256;
// iconReadsBack expects exactly these widths in this order, so this list sets both what is written
// and what is checked.
const QList<int> kIconSizes{16, 32, 48, 64, 128, 256};

bool writeFile(const QString &path, const QByteArray &data)
{
    // QSaveFile replaces the target only on commit, so a failed write leaves an existing file
    // untouched.
    QSaveFile file(path);
    // A short write counts as a failure.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        std::fprintf(stderr, "korvane-artwork: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    std::printf("wrote %s (%lld bytes)\n", qPrintable(QDir::toNativeSeparators(path)),
                static_cast<long long>(data.size()));
    return true;
}

bool writePng(const QString &path, const QImage &image)
{
    // Encodes into memory first, so a failed encode writes no file at all.
    QByteArray data;
    {
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) {
            std::fprintf(stderr, "korvane-artwork: cannot encode %s\n", qPrintable(path));
            return false;
        }
    }
    return writeFile(path, data);
}

// Reads the icon back the way the client will, to catch a file Qt rejects.
bool iconReadsBack(const QString &path)
{
    QImageReader reader(path, "ico");
    QList<int> found;
    // Reads the first image before asking for the next one, and stops at the first image that
    // fails to decode.
    do {
        const QImage img = reader.read();
        if (img.isNull())
            break;
        found.append(img.width());
    } while (reader.jumpToNextImage());
    if (found != kIconSizes) {
        std::fprintf(stderr, "korvane-artwork: %s reads back as %lld images (%s)\n", qPrintable(path),
                     static_cast<long long>(found.size()), qPrintable(reader.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly one argument is accepted; an argument starting with '-' is refused rather than used
    // as a directory. Usage errors exit with 2 and write failures with 1.
    if (args.size() != 2 || args[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: korvane-artwork OUTDIR\n");
        return 2;
    }

    const QDir out(args[1]);
    // mkpath also creates OUTDIR itself if needed.
    if (!out.mkpath(QStringLiteral("Images"))) {
        std::fprintf(stderr, "korvane-artwork: cannot create %s/Images\n", qPrintable(args[1]));
        return 1;
    }

    // Combined with &= rather than returned early, so every asset is attempted even after one
    // fails.
    bool ok = true;
    for (const artwork::Glyph glyph : artwork::allGlyphs) {
        const QString stem = QStringLiteral("Images/") + artwork::glyphName(glyph);
        ok &= writePng(out.filePath(stem + QStringLiteral(".png")),
                       artwork::renderGlyph(glyph, kGlyphSize, QColor(0, 0, 0)));
        ok &= writePng(out.filePath(stem + QStringLiteral("-dark.png")),
                       artwork::renderGlyph(glyph, kGlyphSize, QColor(255, 255, 255)));
    }

    ok &= writePng(out.filePath(QStringLiteral("orvani.png")),
                   artwork::renderLogo(artwork::kLogoDesignSize));

    QList<QImage> icons;
    for (const int size : kIconSizes)
        icons.append(artwork::renderLogo(size));
    const QByteArray ico = artwork::encodeIco(icons);
    const QString icoPath = out.filePath(QStringLiteral("logo.ico"));
    // Short-circuits, so an empty encoding is never written and the read-back check runs only
    // after a successful write.
    ok &= !ico.isEmpty() && writeFile(icoPath, ico) && iconReadsBack(icoPath);

    return ok ? 0 : 1;
}
