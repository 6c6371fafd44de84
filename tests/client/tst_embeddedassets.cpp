/*
 * Checks the assets the client build embeds: the package's layout and entry order, the markup
 * index naming each QML document, the PNG images and their prebuilt smaller copies, the window
 * icon's decoded images, that every asset path a QML document names is packaged, and how
 * DefaultImageProvider's static base URI and colour adaptation mode are set and used. Helpers at
 * the top read the two embedded packages, decode an asset to ARGB32 and measure how far two images
 * differ. Most tests compare loader output against what QImageReader decodes from the same bytes.
 * QtTest runs the slots in declaration order, which the first test relies on.
 */
#include <App.h>
#include <EmbeddedAssets.h>
#include <Views/MainWindow.h>

#include <Kit/App/ApplicationLifetime.h>
#include <Kit/Assets/AssetLoader.h>
#include <Kit/Assets/DefaultImageProvider.h>
#include <Kit/App/QmlEngineSetup.h>

#include <TestMain.h>

#include <QBuffer>
#include <QDirIterator>
#include <QImageReader>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Kit::AssetLoader;
using Korvane::Kit::DefaultImageProvider;
namespace EmbeddedAssets = Korvane::Client::EmbeddedAssets;

namespace {

// Path of the markup index entry inside the package; the package test also checks its UTF-8
// length, 26 bytes, one byte per ASCII character.
const QString MarkupIndexPath = u"/Korvane.Client.Markup.xml"_s;

// Reads the main embedded package; fromRawData wraps the embedded bytes without copying them, and
// any read failure ends the run through qFatal, so callers always get a package.
Korvane::Kit::AssetPackage EmbeddedPackage()
{
    const QByteArrayView bytes = EmbeddedAssets::PackageBytes();
    QString error;
    auto package = Korvane::Kit::AssetPackage::Read(QByteArray::fromRawData(bytes.data(), bytes.size()), error);
    if (!package) {
        qFatal("%ls", qUtf16Printable(error));
    }
    return *package;
}

// Same read as EmbeddedPackage but over the separate image-copy bytes, wrapped in ImageCopies,
// which serves the scaled copies and icon images the tests below check.
Korvane::Kit::ImageCopies EmbeddedImageCopies()
{
    const QByteArrayView bytes = EmbeddedAssets::ImageCopyBytes();
    QString error;
    auto package = Korvane::Kit::AssetPackage::Read(QByteArray::fromRawData(bytes.data(), bytes.size()), error);
    if (!package) {
        qFatal("%ls", qUtf16Printable(error));
    }
    return Korvane::Kit::ImageCopies(*package);
}

// Decodes an asset from its packaged bytes with QImageReader and converts it to ARGB32, so stored
// images compare against provider output in one format.
QImage Decode(const QString &path)
{
    QByteArray bytes = AssetLoader::Open(EmbeddedAssets::Root(), path);
    QBuffer buffer(&bytes);
    return QImageReader(&buffer).read().convertToFormat(QImage::Format_ARGB32);
}

// How far apart two images are as drawn (premultiplied by alpha): the largest difference of any
// channel of any pixel, and the mean over pixels of each pixel's largest channel difference.
struct Difference
{
    // 256 exceeds any real channel difference, which is at most 255, so the default value fails
    // every threshold the tests apply.
    int largest = 256;
    double mean = 256;
};

// Returns the default {256, 256} for mismatched sizes or a null first image; the null check also
// keeps the mean from dividing by a zero pixel count. Example: pixels (a 255, r 10, g 20, b 30)
// and (a 250, r 12, g 20, b 25) differ by 5, 2, 0 and 5, so that pixel counts 5.
Difference Compare(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull()) {
        return {};
    }
    // Both sides are premultiplied so colour under transparent pixels counts only as much as it
    // shows when drawn.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    Difference difference{ 0, 0 };
    qint64 total = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            const int pixel = std::max({ std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)) });
            difference.largest = std::max(difference.largest, pixel);
            total += pixel;
        }
    }
    difference.mean = double(total) / (qint64(left.width()) * left.height());
    return difference;
}

} // namespace

// Each private slot is one test, and each _data slot supplies rows to the slot of the same name;
// the provider's settings are static, so they carry from one test to the next within the process.
class TestEmbeddedAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs first, while the image provider still has its initial settings.
    void initializeSetsTheImageProviderAroundTheStartVariant()
    {
        // Needs the provider untouched, so this test has to stay first among the slots.
        QCOMPARE(DefaultImageProvider::BaseUri(), QUrl());
        App app;
        auto engine = std::make_unique<QQmlEngine>();
        Korvane::Kit::ConfigureQmlEngine(*engine);
        app.SetEngine(std::move(engine));
        app.SetApplicationLifetime(std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>());

        QUrl baseUriAtLight;
        std::optional<DefaultImageProvider::ColorAdaptationMode> modeAtLight;
        // Snapshots the provider's settings at the moment the requested variant becomes Light,
        // showing which setting Initialize applies before that change and which after.
        connect(&app, &Korvane::Kit::Application::requestedThemeVariantChanged, this, [&] {
            if (app.RequestedThemeVariant() == Korvane::Kit::Application::ThemeVariant::Light) {
                baseUriAtLight = DefaultImageProvider::BaseUri();
                modeAtLight = DefaultImageProvider::GetColorAdaptationMode();
            }
        });
        app.Initialize();

        // The base URI comes before the start variant, the adaptation mode after it.
        QCOMPARE(baseUriAtLight, EmbeddedAssets::Root());
        // Still Never at the Light change, then DarkVariantOnly once Initialize has returned.
        QCOMPARE(modeAtLight, DefaultImageProvider::ColorAdaptationMode::Never);
        QCOMPARE(DefaultImageProvider::BaseUri().toString(), u"embedded://korvane.client/"_s);
        QCOMPARE(DefaultImageProvider::GetColorAdaptationMode(), DefaultImageProvider::ColorAdaptationMode::DarkVariantOnly);
    }

    void packageHoldsTheAssetsInOrdinalOrderAndTheMarkupIndexLast()
    {
        const Korvane::Kit::AssetPackage package = EmbeddedPackage();
        // Index length in bytes; the size check below adds it to four bytes and the data.
        QCOMPARE(package.IndexLength(), 381);
        QStringList paths;
        qint64 dataLength = 0;
        for (const auto &entry : package.Entries()) {
            // Each entry starts where the previous one ended, the first at offset 0, so the data
            // has no gaps.
            QCOMPARE(qint64(entry.offset), dataLength); // back to back
            dataLength += entry.size;
            paths.append(entry.path);
        }
        // Ordinal order puts each dark twin first, since '-' (0x2D) sorts before '.' (0x2E), and
        // uppercase 'I' of Images sorts before lowercase 'l' of logo.
        QCOMPARE(paths,
            QStringList({
                u"/Assets/Images/pause-dark.png"_s, u"/Assets/Images/pause.png"_s,
                u"/Assets/Images/refresh-dark.png"_s, u"/Assets/Images/refresh.png"_s,
                u"/Assets/Images/start-dark.png"_s, u"/Assets/Images/start.png"_s,
                u"/Assets/Images/stop-dark.png"_s, u"/Assets/Images/stop.png"_s,
                u"/Assets/logo.ico"_s, u"/Assets/orvani.png"_s,
                MarkupIndexPath,
            }));
        QCOMPARE(MarkupIndexPath.toUtf8().size(), 26);
        // Total size is four bytes plus the 381-byte index plus the entry data summed above.
        QCOMPARE(package.Size(), 4 + 381 + dataLength);
        qInfo("embedded asset package: %lld bytes, index %d bytes", qlonglong(package.Size()), package.IndexLength());
    }

    void markupIndexNamesEachDocument()
    {
        QXmlStreamReader xml(AssetLoader::Open(EmbeddedAssets::Root(), MarkupIndexPath));
        QMap<QString, QString> documents;
        // readNextStartElement descends into the root; every other element, Document included, is
        // skipped whole so the next call lands on its sibling.
        while (xml.readNextStartElement()) {
            if (xml.name() == u"Document"_s) {
                // Keyed by class, so a repeated class would replace the earlier path; the exact
                // comparison below requires these three.
                documents.insert(xml.attributes().value(u"class"_s).toString(), xml.attributes().value(u"path"_s).toString());
            }
            if (xml.name() != u"MarkupIndex"_s) {
                xml.skipCurrentElement();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(documents,
            (QMap<QString, QString> { { u"Korvane.Client.App"_s, u"/App.qml"_s },
                { u"Korvane.Client.Views.MainView"_s, u"/Views/MainView.qml"_s },
                { u"Korvane.Client.Views.MainWindow"_s, u"/Views/MainWindow.qml"_s } }));
        // The views' documents are the module's own (the application object has none in this program).
        QVERIFY(QFile::exists(u":/Korvane/Client/Views/MainView.qml"_s));
        QVERIFY(QFile::exists(u":/Korvane/Client/Views/MainWindow.qml"_s));
    }

    void imagesHaveTheirSizeAndAlpha_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        // Four glyphs, each light and dark, give eight 256-pixel rows; the logo row makes nine,
        // each named by its path.
        for (const char *glyph : { "start", "pause", "stop", "refresh" }) {
            for (const char *suffix : { "", "-dark" }) {
                const QString path = u"/Assets/Images/%1%2.png"_s.arg(QLatin1String(glyph), QLatin1String(suffix));
                QTest::newRow(qPrintable(path)) << path << QSize(256, 256);
            }
        }
        QTest::newRow("/Assets/orvani.png") << u"/Assets/orvani.png"_s << QSize(398, 398);
    }

    void imagesHaveTheirSizeAndAlpha()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QByteArray bytes = AssetLoader::Open(EmbeddedAssets::Root(), path);
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        // Checks the stored format by content, whatever the file suffix says.
        QCOMPARE(reader.format(), "png");
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        QVERIFY(image.hasAlphaChannel());
    }

    // The build's smaller copies stand in for the images when they are drawn small: each must be its
    // image scaled down, and an image drawn from one must look as if scaled from the image itself.
    void imageCopiesAreTheImagesScaledDown()
    {
        const Korvane::Kit::ImageCopies copies = EmbeddedImageCopies();
        QString error;
        int pngs = 0;
        const Korvane::Kit::AssetPackage package = EmbeddedPackage();
        for (const auto &entry : package.Entries()) {
            // Only entries ImageCopies says it copies are checked, and the count at the end must
            // reach nine.
            if (!Korvane::Kit::ImageCopies::IsCopied(entry.path)) {
                continue;
            }
            ++pngs;
            const QImage image = Decode(entry.path);
            QCOMPARE(copies.Original(entry.path), image.size());
            const QList<QSize> sizes = Korvane::Kit::ImageCopies::Sizes(image.size());
            // Every copied image must have at least one prebuilt size.
            QVERIFY2(!sizes.isEmpty(), qPrintable(entry.path));
            for (const QSize size : sizes) {
                const QImage copy = copies.Copy(entry.path, size);
                QVERIFY2(!copy.isNull(), qPrintable(Korvane::Kit::ImageCopies::CopyPath(entry.path, size)));
                QCOMPARE(copy.format(), QImage::Format_ARGB32_Premultiplied);
                const Difference difference =
                    Compare(copy, image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                // At most 1 per channel away from the image scaled smoothly in one step, allowing
                // for rounding.
                QVERIFY2(difference.largest <= 1, qPrintable(Korvane::Kit::ImageCopies::CopyPath(entry.path, size)));
            }
            for (const QSize drawn : { QSize(24, 24), QSize(36, 36), QSize(150, 150) }) {
                // Loads through the resolved URL at the drawn size, the path on which a copy may
                // stand in; error is read only when loading fails.
                const std::optional<QImage> loaded =
                    AssetLoader::TryLoadImage(AssetLoader::Resolve(EmbeddedAssets::Root(), entry.path), error, drawn);
                QVERIFY2(loaded, qPrintable(error));
                // As the image itself decodes at that size.
                QByteArray original = AssetLoader::Open(EmbeddedAssets::Root(), entry.path);
                QBuffer buffer(&original);
                QImageReader reader(&buffer);
                reader.setScaledSize(drawn);
                // Scaling in two steps softens a few edge pixels a little; the picture stays the same.
                // The reader also scales colour apart from alpha, letting the colour of transparent
                // pixels into the edges, where a copy is scaled premultiplied: the logo at 24 px
                // differs most, by a mean of 6.1.
                const Difference difference = Compare(*loaded, reader.read());
                QVERIFY2(difference.largest <= 64 && difference.mean <= 6.5,
                    qPrintable(u"%1 at %2 px: largest %3, mean %4"_s.arg(entry.path)
                                   .arg(drawn.width())
                                   .arg(difference.largest)
                                   .arg(difference.mean)));
            }
        }
        // The package holds nine PNG files, and each must have been copied.
        QCOMPARE(pngs, 9);
    }

    // The build decodes the window icon's images, which then stand in for the ICO file: each must
    // be its image as Qt decodes it, and the icon must draw them as they are.
    void iconImagesAreTheIconDecoded()
    {
        const QString path = u"/Assets/logo.ico"_s;
        const QList<QImage> images = EmbeddedImageCopies().IconImages(path);
        QByteArray bytes = AssetLoader::Open(EmbeddedAssets::Root(), path);
        QBuffer buffer(&bytes);
        // Format given explicitly so the reader treats the bytes as ICO.
        QImageReader reader(&buffer, "ico");
        QCOMPARE(reader.imageCount(), 6);
        QCOMPARE(images.size(), 6);
        QString error;
        const std::optional<QIcon> icon =
            AssetLoader::TryLoadIcon(AssetLoader::Resolve(EmbeddedAssets::Root(), path), error);
        QVERIFY2(icon, qPrintable(error));
        QList<QSize> sizes;
        for (int index = 0; index < images.size(); ++index) {
            QVERIFY(reader.jumpToImage(index));
            const QImage decoded = reader.read();
            QVERIFY2(!decoded.isNull(), qPrintable(reader.errorString()));
            QCOMPARE(images.at(index).format(), QImage::Format_ARGB32_Premultiplied);
            // Each cached image must equal the reader's frame at the same index, pixel for pixel
            // once premultiplied.
            QCOMPARE(images.at(index), decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            // Asked for a frame's exact size, the icon must hand back that image unchanged.
            QCOMPARE(icon->pixmap(decoded.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                images.at(index));
            sizes.append(decoded.size());
        }
        // The icon lists its sizes in the order of the ICO's frames.
        QCOMPARE(icon->availableSizes(), sizes);
    }

    void everyAssetNamedInTheProgramsDocumentsIsPackaged()
    {
        // Captures a path starting /Assets/ between quotes, without the quotes: source:
        // '/Assets/orvani.png' yields /Assets/orvani.png.
        static const QRegularExpression assetPath(u"[\"'](/Assets/[^\"']+)[\"']"_s);
        QStringList named;
        // Walks every QML document under the module's resource prefix, subdirectories included.
        QDirIterator documents(u":/Korvane/Client"_s, { u"*.qml"_s }, QDir::Files, QDirIterator::Subdirectories);
        while (documents.hasNext()) {
            QFile file(documents.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (const auto &match : assetPath.globalMatch(text)) {
                named.append(match.captured(1));
                QVERIFY2(AssetLoader::Exists(AssetLoader::Resolve(EmbeddedAssets::Root(), match.captured(1))),
                    qPrintable(file.fileName() + u" names a missing asset: "_s + match.captured(1)));
            }
        }
        // Shows the scan found something: the window's icon path must be among the names.
        QVERIFY(named.contains(u"/Assets/logo.ico"_s));
    }

    void windowIconHoldsAllSixImages()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        const auto window = Korvane::Client::Views::MainWindow::Create(engine);
        QList<QSize> sizes = window->icon().availableSizes();
        // Sorted by width so the comparison does not depend on the order the icon lists its sizes
        // in.
        std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
        QCOMPARE(sizes, QList<QSize>({ { 16, 16 }, { 32, 32 }, { 48, 48 }, { 64, 64 }, { 128, 128 }, { 256, 256 } }));
    }

    void logoShowsInAProgramDocument()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        // Given a URL among the program's own views, so its '/Assets/...' source resolves as in
        // one of their documents.
        component.setData("import QtQuick\n"
                          "Window {\n"
                          "    width: 398; height: 398\n"
                          "    Image { objectName: 'logo'; cache: false; source: '/Assets/orvani.png' }\n"
                          "}\n",
            QUrl(u"qrc:/Korvane/Client/Views/LogoProbe.qml"_s));
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(object.get());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const auto *logo = object->findChild<QQuickItem *>(u"logo"_s);
        QCOMPARE(logo->property("status").toInt(), 1); // Image.Ready
        // sourceSize reports the image's natural 398 by 398 pixels, the same as the window.
        QCOMPARE(logo->property("sourceSize").toSize(), QSize(398, 398));
        QCOMPARE(logo->size(), QSizeF(398, 398));
        const QImage frame = window->grabWindow();
        const QImage stored = Decode(u"/Assets/orvani.png"_s);
        // An opaque pixel of the emblem shows as stored.
        QCOMPARE(qAlpha(stored.pixel(199, 199)), 255);
        QCOMPARE(frame.pixelColor(199, 199), QColor(stored.pixel(199, 199)));

        // Qt 6.4's software scene graph frees a texture only at the next frame after its image
        // went; a closed window has no next frame. Drop the uncached image while one can be drawn.
        qDeleteAll(window->contentItem()->childItems());
        (void)window->grabWindow();
    }

    // The views refer to the light glyphs only; in the dark variant the provider turns them white
    // on the dark ground, shaped as the white "-dark" twins that nothing loads.
    void glyphsTurnWhiteInTheDarkVariant_data()
    {
        QTest::addColumn<QString>("glyph");
        for (const char *glyph : { "start", "pause", "stop", "refresh" }) {
            QTest::newRow(glyph) << QString::fromLatin1(glyph);
        }
    }

    void glyphsTurnWhiteInTheDarkVariant()
    {
        QFETCH(QString, glyph);
        // The provider's settings are static; they are set here so the result does not depend on
        // what earlier tests left.
        DefaultImageProvider::SetBaseUri(EmbeddedAssets::Root());
        DefaultImageProvider::SetColorAdaptationMode(DefaultImageProvider::ColorAdaptationMode::DarkVariantOnly);
        DefaultImageProvider provider;
        QSize size;
        const QString path = u"Assets/Images/"_s + glyph + u".png"_s;
        // The id holds the variant name and a second segment ahead of the asset path, which has no
        // leading slash; Decode below adds one.
        const QImage light = provider.requestImage(u"light/f3f3f3/"_s + path, &size, {}).convertToFormat(QImage::Format_ARGB32);
        const QImage dark = provider.requestImage(u"dark/1f1f23/"_s + path, &size, {}).convertToFormat(QImage::Format_ARGB32);
        const QImage stored = Decode(u'/' + path);
        const QImage twin = Decode(u"/Assets/Images/"_s + glyph + u"-dark.png"_s);
        // In the light variant the glyph comes back as stored.
        QCOMPARE(light, stored);

        int opaque = 0;
        for (int y = 0; y < stored.height(); ++y) {
            for (int x = 0; x < stored.width(); ++x) {
                const QRgb pixel = dark.pixel(x, y);
                // Alpha is kept exactly; only colour changes.
                QCOMPARE(qAlpha(pixel), qAlpha(stored.pixel(x, y)));
                if (qAlpha(pixel) > 0) {
                    // OR-ing in full alpha gives 0xffffffff only when red, green and blue are all
                    // 255.
                    QCOMPARE(pixel | 0xff000000, 0xffffffffu);
                    // The shape matches the stored white twin to within 8 levels of alpha.
                    QVERIFY(qAbs(qAlpha(pixel) - qAlpha(twin.pixel(x, y))) <= 8);
                    ++opaque;
                }
            }
        }
        // 256 * 256 / 10 is 6553 in integer division, so more than a tenth of the pixels must
        // show, and a near-empty glyph cannot pass the checks above.
        QVERIFY(opaque > 256 * 256 / 10);
    }
};

KORVANE_TEST_MAIN(TestEmbeddedAssets)
#include "tst_embeddedassets.moc"
