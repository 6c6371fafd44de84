#include <Kit/Assets/AssetLoader.h>

#include <TestMain.h>

#include <QBuffer>
#include <QDataStream>
#include <QIcon>
#include <QImageWriter>
#include <QPainter>
#include <QPixmap>
#include <QScopeGuard>
#include <QtEndian>

#include <limits>

using namespace Qt::StringLiterals;
using Korvane::Kit::AssetLoader;

namespace {

// The image is encoded into an in-memory buffer. A failed write stops the run, because no test can
// use a broken fixture.
QByteArray Encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        qFatal("cannot encode a test image: %ls", qUtf16Printable(writer.errorString()));
    }
    return bytes;
}

// ARGB32 keeps exact colours, so pixelColor can be compared with Qt's named colours.
QImage Filled(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// An ICO file holding `images` in the order given, each stored PNG-encoded, as the format allows.
// (Qt's ICO writer stores one image only.)
QByteArray IcoOf(const QList<std::pair<QSize, QByteArray>> &images)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Every field in an ICO file is little-endian.
    out.setByteOrder(QDataStream::LittleEndian);
    // The header is a reserved zero, type 1 for an icon, and the image count.
    out << quint16(0) << quint16(1) << quint16(images.size());
    // The first image's data starts after the 6-byte header and one 16-byte directory entry per
    // image; for four images that is 6 + 64 = 70.
    quint32 offset = 6 + 16 * images.size();
    for (const auto &[size, data] : images) {
        // A side of 256 is written as 0.
        out << quint8(size.width() % 256) << quint8(size.height() % 256) << quint8(0) << quint8(0);
        // Each entry gives 1 plane, 32 bits per pixel, the byte length and the offset. The offset
        // then advances past this image, so each entry points at the data written below in the
        // same order.
        out << quint16(1) << quint16(32) << quint32(data.size()) << offset;
        offset += data.size();
    }
    for (const auto &image : images) {
        out.writeRawData(image.second.constData(), int(image.second.size()));
    }
    return bytes;
}

// The directory size always matches the encoded image here; the damaged fixture in initTestCase
// pairs a size with bytes that are not a PNG.
std::pair<QSize, QByteArray> PngEntry(int side, QColor colour)
{
    return { QSize(side, side), Encode(Filled({ side, side }, colour), "png") };
}

// An icon whose images are coloured apart, and stored out of order.
QByteArray SizesIco()
{
    // The sizes are listed as 32, 256, 16, 48. Tests expect availableSizes in this same order and
    // tell the images apart by their colours.
    return IcoOf(
        { PngEntry(32, Qt::green), PngEntry(256, Qt::magenta), PngEntry(16, Qt::red), PngEntry(48, Qt::blue) });
}

// A package that fails to read stops the run. Otherwise the package is moved out of the optional.
Korvane::Kit::AssetPackage Read(const QByteArray &bytes)
{
    QString error;
    std::optional<Korvane::Kit::AssetPackage> package = Korvane::Kit::AssetPackage::Read(bytes, error);
    if (!package) {
        qFatal("cannot read a test package: %ls", qUtf16Printable(error));
    }
    return std::move(*package);
}

// A copy's entry by hand: the header as given, then `pixels`.
QByteArray CopyBytes(QSize size, qint32 bytesPerLine, qint32 format, const QByteArray &pixels)
{
    // The header is the "KCPY" tag and four little-endian int32 fields (width, height, bytes per
    // line, format), 20 bytes in all, followed by the raw pixels.
    QByteArray bytes = "KCPY";
    for (const qint32 field : { size.width(), size.height(), bytesPerLine, format }) {
        char le[4];
        qToLittleEndian(field, le);
        bytes.append(le, 4);
    }
    return bytes + pixels;
}

Korvane::Kit::AssetPackage CopiesPackage(const QList<Korvane::Kit::AssetFile> &files)
{
    // The package is written and then read back, with the alignment ImageCopies declares, so the
    // tests read copies the same way a registered package is read.
    return Read(Korvane::Kit::AssetPackage::Write(files, Korvane::Kit::ImageCopies::Alignment));
}

// The entries of an icon's images decoded at build time, each filled with its colour.
QList<Korvane::Kit::AssetFile> IconImages(const QString &path, const QList<std::pair<QSize, QColor>> &images)
{
    QList<QSize> sizes;
    QList<Korvane::Kit::AssetFile> entries;
    for (const auto &[size, colour] : images) {
        // sizes.size() is the number of images added so far, so the images get indexes 0, 1, 2 and
        // so on in the order given.
        entries.append({ Korvane::Kit::ImageCopies::IconImagePath(path, sizes.size()),
            Korvane::Kit::ImageCopies::CopyEntry(Filled(size, colour)) });
        sizes.append(size);
    }
    // The icon's own entry lists all the sizes and is put first, ahead of its images.
    entries.prepend({ path, Korvane::Kit::ImageCopies::IconEntry(sizes) });
    return entries;
}

// The images of sizes.ico, in its order and colours.
const QList<std::pair<QSize, QColor>> SizesIcoImages = { { QSize(32, 32), Qt::green }, { QSize(256, 256), Qt::magenta },
    { QSize(16, 16), Qt::red }, { QSize(48, 48), Qt::blue } };

// Test.Module's root, built once when the file's statics are initialised and registered in
// initTestCase.
const QUrl Root = AssetLoader::Root(u"Test.Module"_s);
// The same icon, decoded at build time; the ICO file itself would not decode.
const QUrl DecodedRoot = AssetLoader::Root(u"Decoded.Module"_s);

} // namespace

class TestAssetLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Written and then read back, so the package goes through the same reading as a shipped one.
    // The two modules registered here stay registered for every test.
    void initTestCase()
    {
        const QByteArray bytes = Korvane::Kit::AssetPackage::Write({
            { u"/Assets/a b#c.txt"_s, "spaced" },
            // The second image is damaged.
            { u"/Assets/damaged.ico"_s,
                IcoOf({ PngEntry(16, Qt::red), { QSize(32, 32), "not a PNG" }, PngEntry(48, Qt::blue) }) },
            { u"/Assets/garbage.ico"_s, "not an icon at all" },
            { u"/Assets/icon.ico"_s, Encode(Filled({ 32, 32 }, Qt::red), "ico") },
            { u"/Assets/no-images.ico"_s, IcoOf({}) },
            // Coloured apart, and stored out of order.
            { u"/Assets/sizes.ico"_s, SizesIco() },
            { u"/Assets/not-an-image.png"_s, "text" },
            { u"/Assets/wide.png"_s, Encode(Filled({ 40, 20 }, Qt::blue), "png") },
            { u"/readme.txt"_s, "hello" },
        });
        QString error;
        auto package = Korvane::Kit::AssetPackage::Read(bytes, error);
        QVERIFY2(package, qPrintable(error));
        AssetLoader::RegisterPackage(u"Test.Module"_s, std::move(*package));

        // sizes.ico decoded at build time, beside an ICO file that would not decode; and the images
        // of an icon that is not in the package.
        AssetLoader::RegisterPackage(u"Decoded.Module"_s,
            Read(Korvane::Kit::AssetPackage::Write({ { u"/Assets/sizes.ico"_s, "not an icon at all" } })),
            CopiesPackage(IconImages(u"/Assets/sizes.ico"_s, SizesIcoImages)
                + IconImages(u"/Assets/gone.ico"_s, { { QSize(16, 16), Qt::red } })));
    }

    void buildsTheRootFromTheSchemeAndModule()
    {
        QCOMPARE(Root.scheme(), u"embedded"_s);
        // The module name is kept as given in the error messages, even though the host is
        // lower-cased.
        QCOMPARE(Root.host(), u"test.module"_s); // QUrl keeps hosts in lower case
        QCOMPARE(Root.toString(), u"embedded://test.module/"_s);
        QCOMPARE(AssetLoader::Resolve(Root, u"/Assets/x.png"_s).toString(), u"embedded://test.module/Assets/x.png"_s);
        // With or without a leading slash, the path is taken from the module's root.
        QCOMPARE(AssetLoader::Resolve(Root, u"Assets/x.png"_s).toString(), u"embedded://test.module/Assets/x.png"_s);
        const QUrl sub = AssetLoader::Resolve(Root, u"/Assets/"_s);
        // Resolve follows relative-URL rules: from /Assets/, "x.png" is joined to the directory,
        // while "/x.png" replaces the whole path.
        QCOMPARE(AssetLoader::Resolve(sub, u"x.png"_s).path(), u"/Assets/x.png"_s);
        QCOMPARE(AssetLoader::Resolve(sub, u"/x.png"_s).path(), u"/x.png"_s);
    }

    void opensEveryFormOfAnAssetAddress_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("root and path") << AssetLoader::Resolve(Root, u"/readme.txt"_s) << QByteArray("hello");
        QTest::newRow("module in another case") << QUrl(u"embedded://TEST.Module/readme.txt"_s) << QByteArray("hello");
        // In the image provider form the host is "embedded" and the module is the first path
        // segment.
        QTest::newRow("image provider form") << QUrl(u"image://embedded/Test.Module/readme.txt"_s) << QByteArray("hello");
        // The test expects the space and the # to stay in the path, so the # does not start a
        // fragment.
        QTest::newRow("space and hash in the path")
            << AssetLoader::Resolve(Root, u"/Assets/a b#c.txt"_s) << QByteArray("spaced");
    }

    void opensEveryFormOfAnAssetAddress()
    {
        QFETCH(QUrl, url);
        QFETCH(QByteArray, bytes);
        QCOMPARE(AssetLoader::Open(url), bytes);
        QVERIFY(AssetLoader::Exists(url));
    }

    void openByRootAndPath()
    {
        QCOMPARE(AssetLoader::Open(Root, u"/readme.txt"_s), "hello");
        // Resolved against /Assets/, "../readme.txt" climbs back to /readme.txt.
        QCOMPARE(AssetLoader::Open(AssetLoader::Resolve(Root, u"/Assets/"_s), u"../readme.txt"_s), "hello");
    }

    void failsWithAClearError_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("error");
        QTest::newRow("missing asset") << AssetLoader::Resolve(Root, u"/Assets/missing.png"_s)
                                       << u"embedded://test.module/Assets/missing.png: module \"Test.Module\" has no asset \"/Assets/missing.png\""_s;
        QTest::newRow("paths are case-sensitive") << AssetLoader::Resolve(Root, u"/README.txt"_s)
                                                  << u"embedded://test.module/README.txt: module \"Test.Module\" has no asset \"/README.txt\""_s;
        QTest::newRow("unregistered module") << QUrl(u"embedded://Other.Module/readme.txt"_s)
                                             << u"embedded://other.module/readme.txt: no asset package is registered for module \"other.module\""_s;
        QTest::newRow("resource file") << QUrl(u"qrc:/readme.txt"_s)
                                       << u"qrc:/readme.txt is not an embedded asset (expected embedded://<module>/<path>)"_s;
        QTest::newRow("local file") << QUrl(u"file:///readme.txt"_s)
                                    << u"file:///readme.txt is not an embedded asset (expected embedded://<module>/<path>)"_s;
        QTest::newRow("other image provider") << QUrl(u"image://other/Test.Module/readme.txt"_s)
                                              << u"image://other/Test.Module/readme.txt is not an embedded asset (expected embedded://<module>/<path>)"_s;
        QTest::newRow("no module") << QUrl(u"image://embedded/readme.txt"_s)
                                   << u"image://embedded/readme.txt is not an embedded asset (expected embedded://<module>/<path>)"_s;
    }

    void failsWithAClearError()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, error);
        QString actual;
        // Three forms must agree: TryOpen returns false and fills the error, Exists returns false,
        // and Open throws AssetLoadError with the same text.
        QVERIFY(!AssetLoader::TryOpen(url, actual));
        QCOMPARE(actual, error);
        QVERIFY(!AssetLoader::Exists(url));
        try {
            (void)AssetLoader::Open(url);
            QFAIL("Open did not throw");
        } catch (const Korvane::Kit::AssetLoadError &thrown) {
            QCOMPARE(QString::fromStdString(thrown.what()), error);
        }
    }

    void decodesImagesAtTheRequestedSize()
    {
        const QUrl wide = AssetLoader::Resolve(Root, u"/Assets/wide.png"_s);
        QString error;
        QSize stored;
        // With no requested size the image comes at its stored size, and stored reports that size.
        QCOMPARE(AssetLoader::TryLoadImage(wide, error, {}, &stored)->size(), QSize(40, 20));
        QCOMPARE(stored, QSize(40, 20));
        // With only the width given, the height keeps the 40:20 ratio: a width of 20 gives a
        // height of 10.
        QCOMPARE(AssetLoader::TryLoadImage(wide, error, { 20, 0 })->size(), QSize(20, 10));
        QCOMPARE(AssetLoader::TryLoadImage(wide, error, { 0, 5 })->size(), QSize(10, 5));
        // When both sides are given the image is scaled to exactly that size, and the aspect ratio
        // is not kept.
        QCOMPARE(AssetLoader::TryLoadImage(wide, error, { 8, 8 })->size(), QSize(8, 8));
        QCOMPARE(AssetLoader::TryLoadImage(wide, error)->pixelColor(3, 3), QColor(Qt::blue));

        QVERIFY(!AssetLoader::TryLoadImage(AssetLoader::Resolve(Root, u"/Assets/not-an-image.png"_s), error));
        // Only the prefix is checked; the rest of the message is not fixed by this test.
        QVERIFY2(error.startsWith(u"embedded://test.module/Assets/not-an-image.png: the image cannot be decoded"_s),
            qPrintable(error));
    }

    void imageCopiesStepDownToTheSmallestSide_data()
    {
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QList<QSize>>("copies");
        QTest::newRow("256 square") << QSize(256, 256)
                                    << QList<QSize> { { 192, 192 }, { 128, 128 }, { 96, 96 }, { 64, 64 }, { 48, 48 },
                                           { 32, 32 }, { 24, 24 }, { 16, 16 } };
        // Each copy is the original times 3/4, 1/2, 3/8, 1/4 and so on, each computed from the
        // original and rounded up, until the short side would fall below 16. For example, 398 ×
        // 3/4 = 298.5 becomes 299, and 398 × 3/8 = 149.25 becomes 150.
        QTest::newRow("odd sides round up, from the original")
            << QSize(398, 398)
            << QList<QSize> { { 299, 299 }, { 199, 199 }, { 150, 150 }, { 100, 100 }, { 75, 75 }, { 50, 50 },
                   { 38, 38 }, { 25, 25 }, { 19, 19 } };
        // The next step would be 48x12, whose short side of 12 is below 16.
        QTest::newRow("the short side ends it") << QSize(128, 32) << QList<QSize> { { 96, 24 }, { 64, 16 } };
        // 22 × 3/4 = 16.5 rounds up to 17; the next step, 11, is below 16.
        QTest::newRow("just above the smallest") << QSize(22, 22) << QList<QSize> { { 17, 17 } };
        // 20 × 3/4 = 15 is already below 16, so no copy is made, whatever the long side.
        QTest::newRow("too small for copies") << QSize(20, 400) << QList<QSize> {};
        QTest::newRow("empty") << QSize() << QList<QSize> {};
    }

    void imageCopiesStepDownToTheSmallestSide()
    {
        QFETCH(QSize, original);
        QFETCH(QList<QSize>, copies);
        QCOMPARE(Korvane::Kit::ImageCopies::Sizes(original), copies);
    }

    // The copies are coloured apart from their image, so each case shows which one served: the
    // smallest at least twice the size drawn, or for a large drawing at least its size.
    void decodesSmallerSizesFromTheNearestImageCopy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        const QString image = u"/Assets/a.png"_s;
        // a.png is 128x64 red. Its copies are 96x48 yellow, 64x32 green, 48x24 cyan and 32x16
        // blue.
        QTest::newRow("whole") << image << QSize() << QSize(128, 64) << QColor(Qt::red);
        // Twice 100x50 is 200x100, larger than every copy, so the red original is decoded.
        QTest::newRow("more than half the image") << image << QSize(100, 50) << QSize(100, 50) << QColor(Qt::red);
        // Twice the height is 66, above every copy's height (at most 48), so the original serves.
        QTest::newRow("taller than half the image") << image << QSize(32, 33) << QSize(32, 33) << QColor(Qt::red);
        QTest::newRow("half the larger copy") << image << QSize(32, 16) << QSize(32, 16) << QColor(Qt::green);
        // Twice 20x10 is 40x20; the smallest copy covering that is 48x24, which is cyan.
        QTest::newRow("between two copies") << image << QSize(20, 10) << QSize(20, 10) << QColor(Qt::cyan);
        QTest::newRow("half the smallest copy") << image << QSize(16, 8) << QSize(16, 8) << QColor(Qt::blue);
        QTest::newRow("far below the smallest copy") << image << QSize(4, 4) << QSize(4, 4) << QColor(Qt::blue);
        // A height of 0 follows the ratio, giving 10x5; twice that is 20x10, so the blue 32x16
        // copy serves.
        QTest::newRow("width only") << image << QSize(10, 0) << QSize(10, 5) << QColor(Qt::blue);
        // A width of 0 follows the ratio, giving 20x10, which is served like the "between two
        // copies" row.
        QTest::newRow("height only") << image << QSize(0, 10) << QSize(20, 10) << QColor(Qt::cyan);
        QTest::newRow("large: a copy of its size")
            << u"/Assets/large.png"_s << QSize(128, 128) << QSize(128, 128) << QColor(Qt::green);
        // The copies of large.png are 192 yellow and 128 green; the smallest at least 100 is 128.
        QTest::newRow("large: a copy at least its size")
            << u"/Assets/large.png"_s << QSize(100, 100) << QSize(100, 100) << QColor(Qt::green);
        // No copy reaches 200, so the red original is decoded.
        QTest::newRow("large: above every copy")
            << u"/Assets/large.png"_s << QSize(200, 200) << QSize(200, 200) << QColor(Qt::red);
        // uncopied.png has no size record and no copies, so it is always decoded from the
        // original.
        QTest::newRow("no copies stored") << u"/Assets/uncopied.png"_s << QSize(10, 10) << QSize(10, 10) << QColor(Qt::red);
        QTest::newRow("copies of an image not in the package")
            << u"/Assets/gone.png"_s << QSize(10, 10) << QSize() << QColor();
    }

    void decodesSmallerSizesFromTheNearestImageCopy()
    {
        QFETCH(QString, path);
        QFETCH(QSize, requested);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        const Korvane::Kit::AssetPackage package = Read(Korvane::Kit::AssetPackage::Write({
            { u"/Assets/a.png"_s, Encode(Filled({ 128, 64 }, Qt::red), "png") },
            { u"/Assets/large.png"_s, Encode(Filled({ 256, 256 }, Qt::red), "png") },
            { u"/Assets/uncopied.png"_s, Encode(Filled({ 64, 64 }, Qt::red), "png") },
        }));
        using Korvane::Kit::ImageCopies;
        const Korvane::Kit::AssetPackage copies = CopiesPackage({
            { u"/Assets/a.png"_s, ImageCopies::SizeEntry({ 128, 64 }) },
            { u"/Assets/a.png@96x48"_s, ImageCopies::CopyEntry(Filled({ 96, 48 }, Qt::yellow)) },
            { u"/Assets/a.png@64x32"_s, ImageCopies::CopyEntry(Filled({ 64, 32 }, Qt::green)) },
            { u"/Assets/a.png@48x24"_s, ImageCopies::CopyEntry(Filled({ 48, 24 }, Qt::cyan)) },
            { u"/Assets/a.png@32x16"_s, ImageCopies::CopyEntry(Filled({ 32, 16 }, Qt::blue)) },
            { u"/Assets/large.png"_s, ImageCopies::SizeEntry({ 256, 256 }) },
            { u"/Assets/large.png@192x192"_s, ImageCopies::CopyEntry(Filled({ 192, 192 }, Qt::yellow)) },
            { u"/Assets/large.png@128x128"_s, ImageCopies::CopyEntry(Filled({ 128, 128 }, Qt::green)) },
            { u"/Assets/gone.png"_s, ImageCopies::SizeEntry({ 64, 64 }) },
            { u"/Assets/gone.png@32x32"_s, ImageCopies::CopyEntry(Filled({ 32, 32 }, Qt::blue)) },
        });
        AssetLoader::RegisterPackage(u"Copies.Module"_s, package, copies);
        // The scope guard unregisters the module even when a QCOMPARE returns early.
        const auto unregister = qScopeGuard([] { AssetLoader::UnregisterPackage(u"Copies.Module"_s); });

        QString error;
        QSize stored;
        const std::optional<QImage> image = AssetLoader::TryLoadImage(
            AssetLoader::Resolve(AssetLoader::Root(u"Copies.Module"_s), path), error, requested, &stored);
        if (!size.isValid()) {
            QVERIFY(!image);
            QCOMPARE(error, u"embedded://copies.module/Assets/gone.png: module \"Copies.Module\" has no asset \"/Assets/gone.png\""_s);
            return;
        }
        QVERIFY2(image, qPrintable(error));
        QCOMPARE(image->size(), size);
        QCOMPARE(image->pixelColor(image->width() / 2, image->height() / 2), colour);
        // stored is the original's size even when a copy served, checked here against decoding the
        // package's bytes directly.
        QCOMPARE(stored, QImage::fromData(*package.Data(path)).size());
    }

    // A QML sourceSize can ask for any int: the copy chosen for a side past 2^30 (twice of which
    // no int holds) is none, not the smallest, and one of zero or less asks nothing of its side.
    void bestCopyOfSizesNearTheIntLimits_data()
    {
        QTest::addColumn<QSize>("target");
        QTest::addColumn<QColor>("colour");
        // Twice 2^30 + 1 no longer fits in an int.
        constexpr int Huge = (1 << 30) + 1;
        constexpr int Least = std::numeric_limits<int>::min();
        constexpr int Most = std::numeric_limits<int>::max();
        QTest::newRow("tall") << QSize(20, Huge) << QColor();
        QTest::newRow("wide") << QSize(Huge, 10) << QColor();
        QTest::newRow("largest") << QSize(Most, Most) << QColor();
        // A width of INT_MIN asks nothing of the width, and twice the height of 10 is 20, so the
        // cyan 48x24 copy serves.
        QTest::newRow("least width") << QSize(Least, 10) << QColor(Qt::cyan);
        // With neither side asking anything, the smallest copy, the blue 32x16 one, serves.
        QTest::newRow("least both") << QSize(Least, Least) << QColor(Qt::blue);
    }

    void bestCopyOfSizesNearTheIntLimits()
    {
        QFETCH(QSize, target);
        QFETCH(QColor, colour);
        using Korvane::Kit::ImageCopies;
        // No size record is needed here, because Best takes the original's size as an argument.
        const ImageCopies copies(CopiesPackage({
            { u"/Assets/a.png@96x48"_s, ImageCopies::CopyEntry(Filled({ 96, 48 }, Qt::yellow)) },
            { u"/Assets/a.png@64x32"_s, ImageCopies::CopyEntry(Filled({ 64, 32 }, Qt::green)) },
            { u"/Assets/a.png@48x24"_s, ImageCopies::CopyEntry(Filled({ 48, 24 }, Qt::cyan)) },
            { u"/Assets/a.png@32x16"_s, ImageCopies::CopyEntry(Filled({ 32, 16 }, Qt::blue)) },
        }));
        const QImage best = copies.Best(u"/Assets/a.png"_s, QSize(128, 64), target);
        // Best returns a null image when no copy serves, which these rows mark with an invalid
        // colour.
        QCOMPARE(best.isNull(), !colour.isValid());
        if (colour.isValid()) {
            QCOMPARE(best.pixelColor(0, 0), colour);
        }
    }

    // A copy that is damaged leaves the image to be decoded, as if there were none; one that is
    // sound serves in its own format. The image, 64 pixels a side, is drawn at 16 from its 32-pixel
    // copy.
    void aDamagedImageCopyLeavesTheImageToServe_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QByteArray>("copy");
        QTest::addColumn<QColor>("colour");
        // The original is 64x64 red, and the request is 16x16. Twice 16 is 32, so a sound @32x32
        // copy serves.
        const QByteArray record = Korvane::Kit::ImageCopies::SizeEntry({ 64, 64 });
        const QByteArray sound = Korvane::Kit::ImageCopies::CopyEntry(Filled({ 32, 32 }, Qt::blue));
        const QImage rgb32 = Filled({ 32, 32 }, Qt::green).convertToFormat(QImage::Format_RGB32);
        // The filler bytes only give the entry the right length; no row with them is expected to
        // be served.
        const auto pixels = [](qsizetype length) { return QByteArray(length, '\x7f'); };
        constexpr qint32 Premultiplied = QImage::Format_ARGB32_Premultiplied;

        QTest::newRow("sound") << record << sound << QColor(Qt::blue);
        // A copy in RGB32 with its own bytes per line is accepted and served in that format,
        // green.
        QTest::newRow("sound, in another format")
            << record
            << CopyBytes({ 32, 32 }, qint32(rgb32.bytesPerLine()), QImage::Format_RGB32,
                   QByteArray(reinterpret_cast<const char *>(rgb32.constBits()), rgb32.sizeInBytes()))
            << QColor(Qt::green);
        // One byte short of a size record leaves no copy usable, so the red original serves.
        QTest::newRow("size record too short") << record.chopped(1) << sound << QColor(Qt::red);
        QTest::newRow("size record of no size")
            << Korvane::Kit::ImageCopies::SizeEntry({ 64, 0 }) << sound << QColor(Qt::red);
        QTest::newRow("a PNG") << record << Encode(Filled({ 32, 32 }, Qt::blue), "png") << QColor(Qt::red);
        // 19 bytes is one byte short of the 20-byte header.
        QTest::newRow("header cut short") << record << sound.first(19) << QColor(Qt::red);
        // A row of 32 four-byte pixels is 128 bytes, so dropping 128 removes exactly one row.
        QTest::newRow("a row short") << record << sound.chopped(128) << QColor(Qt::red);
        QTest::newRow("a byte over") << record << sound + "x" << QColor(Qt::red);
        // The copy stored under @32x32 is really 32x31, so its size disagrees with its name.
        QTest::newRow("of another size") << record << Korvane::Kit::ImageCopies::CopyEntry(Filled({ 32, 31 }, Qt::blue))
                                         << QColor(Qt::red);
        // 124 bytes per line is less than the 32 × 4 = 128 bytes a row needs.
        QTest::newRow("lines shorter than a row")
            << record << CopyBytes({ 32, 32 }, 124, Premultiplied, pixels(124 * 32)) << QColor(Qt::red);
        // 130 bytes per line is not a multiple of 4 bytes.
        QTest::newRow("lines off 32 bits")
            << record << CopyBytes({ 32, 32 }, 130, Premultiplied, pixels(130 * 32)) << QColor(Qt::red);
        QTest::newRow("indexed format")
            << record << CopyBytes({ 32, 32 }, 32, QImage::Format_Indexed8, pixels(32 * 32)) << QColor(Qt::red);
        QTest::newRow("no format")
            << record << CopyBytes({ 32, 32 }, 128, QImage::Format_Invalid, pixels(128 * 32)) << QColor(Qt::red);
        // NImageFormats is one past the last QImage format.
        QTest::newRow("unknown format")
            << record << CopyBytes({ 32, 32 }, 128, QImage::NImageFormats, pixels(128 * 32)) << QColor(Qt::red);
    }

    void aDamagedImageCopyLeavesTheImageToServe()
    {
        QFETCH(QByteArray, record);
        QFETCH(QByteArray, copy);
        QFETCH(QColor, colour);
        AssetLoader::RegisterPackage(u"Damaged.Module"_s,
            Read(Korvane::Kit::AssetPackage::Write({ { u"/b.png"_s, Encode(Filled({ 64, 64 }, Qt::red), "png") } })),
            CopiesPackage({ { u"/b.png"_s, record }, { u"/b.png@32x32"_s, copy } }));
        const auto unregister = qScopeGuard([] { AssetLoader::UnregisterPackage(u"Damaged.Module"_s); });

        QString error;
        QSize stored;
        const std::optional<QImage> image = AssetLoader::TryLoadImage(
            AssetLoader::Resolve(AssetLoader::Root(u"Damaged.Module"_s), u"/b.png"_s), error, { 16, 16 }, &stored);
        QVERIFY2(image, qPrintable(error));
        QCOMPARE(image->size(), QSize(16, 16));
        QCOMPARE(image->pixelColor(8, 8), colour);
        // The stored size comes out 64x64 in every row, including those where the size record is
        // damaged.
        QCOMPARE(stored, QSize(64, 64));
    }

    // When a copy serves, the image itself is not even read: here it would not decode. A copy drawn
    // at its own size is made over the package's bytes, and holds on to them after the package is
    // gone (unmapped memory at this size, should it not).
    void aCopyServesWithoutTheImageAndOutlivesItsPackage()
    {
        const QUrl url = AssetLoader::Resolve(AssetLoader::Root(u"Unread.Module"_s), u"/c.png"_s);
        QString error;
        QSize stored;
        std::optional<QImage> image;
        {
            // The copies package lives only inside this block; the image must outlive it.
            const Korvane::Kit::AssetPackage copies = CopiesPackage({
                { u"/c.png"_s, Korvane::Kit::ImageCopies::SizeEntry({ 256, 256 }) },
                { u"/c.png@192x192"_s, Korvane::Kit::ImageCopies::CopyEntry(Filled({ 192, 192 }, Qt::green)) },
            });
            // The main package's c.png is not a PNG, so any request the copy cannot serve fails.
            AssetLoader::RegisterPackage(
                u"Unread.Module"_s, Read(Korvane::Kit::AssetPackage::Write({ { u"/c.png"_s, "not a PNG" } })), copies);
            image = AssetLoader::TryLoadImage(url, error, { 192, 192 }, &stored);
            QVERIFY2(image, qPrintable(error));
            const char *pixels = reinterpret_cast<const char *>(image->constBits());
            // The pixels lie strictly inside the copies package's bytes, after the entry's header,
            // so the image was made over the package's memory.
            QVERIFY(pixels > copies.Bytes().constData() && pixels < copies.Bytes().constData() + copies.Size());

            // With no requested size the full image is needed, so the original is decoded and
            // fails.
            QVERIFY(!AssetLoader::TryLoadImage(url, error));
            QVERIFY2(error.startsWith(u"embedded://unread.module/c.png: the image cannot be decoded"_s), qPrintable(error));
            // The package is unregistered here and the block then destroys it, before the image is
            // read below.
            AssetLoader::UnregisterPackage(u"Unread.Module"_s);
        }
        QCOMPARE(stored, QSize(256, 256));
        QCOMPARE(image->size(), QSize(192, 192));
        QCOMPARE(image->pixelColor(191, 191), QColor(Qt::green));
    }

    void buildsAnIconFromAnIcoAsset()
    {
        QString error;
        const auto icon = AssetLoader::TryLoadIcon(AssetLoader::Resolve(Root, u"/Assets/icon.ico"_s), error);
        QVERIFY2(icon, qPrintable(error));
        // Qt's ICO writer stores a single image, so only 32x32 is available.
        QCOMPARE(icon->availableSizes(), QList<QSize>({ QSize(32, 32) }));

        QVERIFY(!AssetLoader::TryLoadIcon(AssetLoader::Resolve(Root, u"/Assets/missing.ico"_s), error));
        QVERIFY(error.contains(u"has no asset \"/Assets/missing.ico\""_s));
    }

    void buildsAnIconFromAnotherImageFormat()
    {
        QString error;
        const auto icon = AssetLoader::TryLoadIcon(AssetLoader::Resolve(Root, u"/Assets/wide.png"_s), error);
        QVERIFY2(icon, qPrintable(error));
        // An icon from a non-ICO file has one size, the image's own.
        QCOMPARE(icon->availableSizes(), QList<QSize>({ QSize(40, 20) }));
        QCOMPARE(icon->pixmap(QSize(40, 20)).toImage().pixelColor(20, 10), QColor(Qt::blue));
    }

    // Each case shows by colour which stored image served it: the smallest that covers the request,
    // else the largest, scaled down to fit but never up. Images decoded at build time serve alike.
    void anIcoIconServesEachSizeFromTheNearestImage_data()
    {
        QTest::addColumn<QUrl>("root");
        QTest::addColumn<QSize>("requested");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("colour");
        for (const auto &[root, source] : { std::pair(Root, "ICO"), std::pair(DecodedRoot, "decoded") }) {
            // addRow prefixes each row's name with the source, then the root is put in the first
            // column, so both roots run the same cases.
            const auto row = [&root, source](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", source, name) << root;
            };
            row("exact") << QSize(32, 32) << 1.0 << QSize(32, 32) << QColor(Qt::green);
            row("exact, stored as side 0") << QSize(256, 256) << 1.0 << QSize(256, 256) << QColor(Qt::magenta);
            // The smallest image covering 20 is the 32 green one, scaled down to 20.
            row("between two sizes") << QSize(20, 20) << 1.0 << QSize(20, 20) << QColor(Qt::green);
            // 33 is just past 32, so the 48 blue image serves.
            row("just above a size") << QSize(33, 33) << 1.0 << QSize(33, 33) << QColor(Qt::blue);
            // The 40 side picks the 48 image, and that square image is scaled to fit 40x20, which
            // gives 20x20.
            row("wide request") << QSize(40, 20) << 1.0 << QSize(20, 20) << QColor(Qt::blue);
            row("larger than all") << QSize(300, 300) << 1.0 << QSize(256, 256) << QColor(Qt::magenta);
            row("smaller than all") << QSize(8, 8) << 1.0 << QSize(8, 8) << QColor(Qt::red);
            // 16 at scale 2 needs 32 device pixels, so the 32 green image serves, with a device
            // pixel ratio of 2.
            row("at twice the scale") << QSize(16, 16) << 2.0 << QSize(32, 32) << QColor(Qt::green);
        }
    }

    void anIcoIconServesEachSizeFromTheNearestImage()
    {
        QFETCH(QUrl, root);
        QFETCH(QSize, requested);
        QFETCH(qreal, scale);
        QFETCH(QSize, size);
        QFETCH(QColor, colour);
        QString error;
        const auto icon = AssetLoader::TryLoadIcon(AssetLoader::Resolve(root, u"/Assets/sizes.ico"_s), error);
        QVERIFY2(icon, qPrintable(error));
        QCOMPARE(
            icon->availableSizes(), QList<QSize>({ QSize(32, 32), QSize(256, 256), QSize(16, 16), QSize(48, 48) }));
        // actualSize takes no scale, so it is only checked at scale 1.
        if (scale == 1.0) {
            QCOMPARE(icon->actualSize(requested), size);
        }

        const QPixmap pixmap = icon->pixmap(requested, scale);
        QCOMPARE(pixmap.size(), size);
        QCOMPARE(pixmap.devicePixelRatio(), scale);
        QCOMPARE(pixmap.toImage().pixelColor(size.width() / 2, size.height() / 2), colour);
    }

    void paintingAnIcoIconDrawsTheImageForTheDevicePixels()
    {
        QString error;
        const auto icon = AssetLoader::TryLoadIcon(AssetLoader::Resolve(Root, u"/Assets/sizes.ico"_s), error);
        QVERIFY2(icon, qPrintable(error));
        for (const auto &[scale, colour] : { std::pair(1.0, QColor(Qt::red)), std::pair(2.0, QColor(Qt::green)) }) {
            // 16 logical pixels become 16 or 32 device pixels, which selects the red 16 or the
            // green 32 image.
            QImage painted(QSize(16, 16) * scale, QImage::Format_ARGB32);
            painted.setDevicePixelRatio(scale);
            painted.fill(Qt::transparent);
            {
                QPainter painter(&painted);
                icon->paint(&painter, QRect(0, 0, 16, 16));
            }
            QCOMPARE(painted.pixelColor(painted.width() / 2, painted.height() / 2), colour);
        }
    }

    // Making the icon reads only the sizes: a damaged image fails only the requests it serves, once.
    void anIcoIconDecodesEachImageWhenFirstAskedFor()
    {
        const QRegularExpression warning(
            u"^embedded://test\\.module/Assets/damaged\\.ico: image 1 of the icon cannot be decoded"_s);
        // Only the one request below may warn, and only once.
        QTest::failOnWarning(warning);
        // In damaged.ico, image 1 (32x32) is not a PNG, while images 0 and 2 decode.
        const QUrl url = AssetLoader::Resolve(Root, u"/Assets/damaged.ico"_s);
        QString error;
        const auto icon = AssetLoader::TryLoadIcon(url, error);
        QVERIFY2(icon, qPrintable(error));
        QVERIFY(!icon->isNull());
        QCOMPARE(icon->availableSizes(), QList<QSize>({ QSize(16, 16), QSize(32, 32), QSize(48, 48) }));
        // Sizes come from the directory, so 32x32 is reported without decoding the damaged image.
        QCOMPARE(icon->actualSize(QSize(32, 32)), QSize(32, 32));
        QCOMPARE(icon->pixmap(QSize(16, 16)).toImage().pixelColor(8, 8), QColor(Qt::red));

        // The warning is allowed exactly once, for the first request that reaches image 1.
        QTest::ignoreMessage(QtWarningMsg, warning);
        QVERIFY(icon->pixmap(QSize(32, 32)).isNull());
        // The smallest image covering 24 is the damaged 32, and the earlier failure is reused
        // without a second warning.
        QVERIFY(icon->pixmap(QSize(24, 24)).isNull());
        // A copy of the engine shares what was decoded, and what failed.
        QIcon copy = *icon;
        copy.addPixmap(QPixmap(4, 4)); // detaches the copy, cloning the engine
        // The clone keeps the remembered failure, so this gives a null pixmap without a new
        // warning.
        QVERIFY(copy.pixmap(QSize(32, 32)).isNull());
        QCOMPARE(copy.pixmap(QSize(48, 48)).toImage().pixelColor(24, 24), QColor(Qt::blue));
    }

    // Images decoded at build time that are missing or damaged leave the ICO file to serve, decoded
    // here: the icon shows the ICO's colours, not the images' cyan, at every size. Image 1 is the
    // one that varies.
    void damagedIconImagesLeaveTheIcoToServe_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QByteArray>("image");
        QTest::addColumn<bool>("decodedHere");
        const QByteArray list
            = Korvane::Kit::ImageCopies::IconEntry({ { 32, 32 }, { 256, 256 }, { 16, 16 }, { 48, 48 } });
        const QByteArray image = Korvane::Kit::ImageCopies::CopyEntry(Filled({ 256, 256 }, Qt::cyan));
        // These rows treat the first four bytes of an icon entry as the image count, and overwrite
        // them.
        const auto withCount = [&list](qint32 count) {
            QByteArray bytes = list;
            qToLittleEndian(count, bytes.data());
            return bytes;
        };

        // With every entry sound, the images decoded at build time serve, so every size is cyan.
        QTest::newRow("sound") << list << image << false;
        QTest::newRow("no list") << QByteArray() << image << true;
        QTest::newRow("list cut short") << list.chopped(1) << image << true;
        // The list holds four sizes, so a count of 5 runs past its end.
        QTest::newRow("count past the list") << withCount(5) << image << true;
        QTest::newRow("count of zero") << withCount(0) << image << true;
        QTest::newRow("negative count") << withCount(-1) << image << true;
        QTest::newRow("empty size listed")
            << Korvane::Kit::ImageCopies::IconEntry({ { 32, 32 }, { 0, 256 }, { 16, 16 }, { 48, 48 } }) << image
            << true;
        QTest::newRow("image missing") << list << QByteArray() << true;
        QTest::newRow("image of another size than listed")
            << list << Korvane::Kit::ImageCopies::CopyEntry(Filled({ 255, 256 }, Qt::cyan)) << true;
        // A row of 256 four-byte pixels is 1024 bytes, so one row is missing.
        QTest::newRow("image a row short") << list << image.chopped(1024) << true;
    }

    void damagedIconImagesLeaveTheIcoToServe()
    {
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, image);
        QFETCH(bool, decodedHere);
        const QString path = u"/Assets/sizes.ico"_s;
        QList<Korvane::Kit::AssetFile> copies;
        // A null list means no entry at all rather than an empty one; the same holds for a null
        // image below.
        if (!list.isNull()) {
            copies.append({ path, list });
        }
        for (qsizetype index = 0; index < SizesIcoImages.size(); ++index) {
            const QByteArray entry = index == 1
                ? image
                : Korvane::Kit::ImageCopies::CopyEntry(Filled(SizesIcoImages.at(index).first, Qt::cyan));
            if (!entry.isNull()) {
                copies.append({ Korvane::Kit::ImageCopies::IconImagePath(path, index), entry });
            }
        }
        AssetLoader::RegisterPackage(u"Damaged.Module"_s,
            Read(Korvane::Kit::AssetPackage::Write({ { path, SizesIco() } })), CopiesPackage(copies));
        const auto unregister = qScopeGuard([] { AssetLoader::UnregisterPackage(u"Damaged.Module"_s); });

        QString error;
        const auto icon
            = AssetLoader::TryLoadIcon(AssetLoader::Resolve(AssetLoader::Root(u"Damaged.Module"_s), path), error);
        QVERIFY2(icon, qPrintable(error));
        QCOMPARE(
            icon->availableSizes(), QList<QSize>({ QSize(32, 32), QSize(256, 256), QSize(16, 16), QSize(48, 48) }));
        // Every size is checked, so one damaged image 1 must switch the whole icon to the ICO's
        // colours.
        for (const auto &[size, colour] : SizesIcoImages) {
            QCOMPARE(icon->pixmap(size).toImage().pixelColor(size.width() / 2, size.height() / 2),
                decodedHere ? colour : QColor(Qt::cyan));
        }
    }

    void iconImagesOfAnIconNotInThePackageServeNothing()
    {
        QString error;
        // gone.ico's images exist among Decoded.Module's copies, but without the ICO asset in the
        // main package the icon fails.
        QVERIFY(!AssetLoader::TryLoadIcon(AssetLoader::Resolve(DecodedRoot, u"/Assets/gone.ico"_s), error));
        QCOMPARE(error,
            u"embedded://decoded.module/Assets/gone.ico: module \"Decoded.Module\" has no asset \"/Assets/gone.ico\""_s);
    }

    void rejectsAnIcoAssetThatIsNotAnIcon_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("not an icon") << u"/Assets/garbage.ico"_s;
        QTest::newRow("no images") << u"/Assets/no-images.ico"_s;
    }

    void rejectsAnIcoAssetThatIsNotAnIcon()
    {
        QFETCH(QString, path);
        QString error;
        QVERIFY(!AssetLoader::TryLoadIcon(AssetLoader::Resolve(Root, path), error));
        // Both cases get one message: a file that is not an icon, and an icon whose image count is
        // zero.
        QCOMPARE(error, u"embedded://test.module%1: not an ICO icon, or an icon without images"_s.arg(path));
    }
};

KORVANE_TEST_MAIN(TestAssetLoader)
#include "tst_assetloader.moc"
