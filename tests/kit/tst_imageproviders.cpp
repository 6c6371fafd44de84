/*
 * Tests the kit's image path against a small asset package built in memory. initTestCase registers
 * the package and sets the document root and the provider's base URI, and every later test relies
 * on that. Some tests call DefaultImageProvider::Adapt directly to check its colour mapping.
 * Others go through requestImage to check how keys are parsed and how the adaptation mode is
 * applied. The rest load QML Image and KitWindow objects in an engine set up by
 * ConfigureQmlEngine. The adaptation mode is a static setting, so the tests that change it set it
 * back to Never before they return.
 */
#include <Kit/Assets/AssetImageProvider.h>
#include <Kit/Assets/AssetLoader.h>
#include <Kit/Assets/DefaultImageProvider.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/TopLevel/Window.h>

#include <TestMain.h>

#include <QBuffer>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

using namespace Qt::StringLiterals;
using Korvane::Kit::AssetLoader;
using Korvane::Kit::DefaultImageProvider;
using Mode = Korvane::Kit::DefaultImageProvider::ColorAdaptationMode;

namespace {

// The dark background used for adaptation; its name without the '#' is the "1f1f23" that appears
// in the keys below. Its lightness is (0x23 + 0x1f) / 2 = 33 of 255, about 0.129.
const QColor DarkGround = QColor(0x1f, 0x1f, 0x23);
// The light background; modeAndVariantDecide pairs it with the "light" variant.
const QColor LightGround = QColor(0xf0, 0xf0, 0xf0);

// Encodes an image as PNG bytes in memory, the form in which the package stores its files.
QByteArray Png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// Four pixels: opaque black, half-transparent black, fully transparent, opaque white.
QImage Swatch()
{
    // Non-premultiplied ARGB32 keeps the RGB of the half-transparent and the fully transparent
    // pixel, so Adapt's handling of them can be compared exactly.
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));
    image.setPixel(2, 0, qRgba(10, 20, 30, 0));
    image.setPixel(3, 0, qRgba(255, 255, 255, 255));
    return image;
}

// Converts to unpremultiplied ARGB32 first, so pixels compare alike whatever format Adapt or the
// provider returns.
QRgb Pixel(const QImage &image, int x)
{
    return image.convertToFormat(QImage::Format_ARGB32).pixel(x, 0);
}

// Formats a pixel as '#' plus eight zero-padded hex digits, alpha first, so a failed QCOMPARE
// prints readable colours; qRgba(255, 255, 255, 128) gives "#80ffffff".
QString Hex(QRgb pixel)
{
    return u"#%1"_s.arg(pixel, 8, 16, QChar(u'0'));
}

// Creates a component from QML text whose URL lies in the resources, as the program's documents do,
// so that "/Assets/..." resolves to qrc:/Assets/....
std::unique_ptr<QObject> Create(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(u"qrc:/Test/Module/Probe.qml"_s));
    std::unique_ptr<QObject> object(component.create());
    // On failure the engine's error text is logged and a null pointer returned, which each
    // caller's QVERIFY then reports.
    if (!object) {
        qWarning("%ls", qUtf16Printable(component.errorString()));
    }
    return object;
}

// Qt 6.4's software scene graph frees a texture only at the next frame after its image went, and
// a closed window has no next frame: the sanitizer build would report the textures as leaked. So
// the tests use uncached images and drop them while the window can still draw a frame.
void ReleaseTextures(QQuickWindow *window)
{
    // The images must go before the grab: the grab draws the frame in which the scene graph frees
    // their textures.
    qDeleteAll(window->contentItem()->childItems());
    (void)window->grabWindow();
}

} // namespace

class TestImageProviders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A 16x16 ICO for windowIconFromAnAsset; writing it needs Qt's ICO image plugin, and the
        // QVERIFY stops the run if the plugin is absent.
        QImage icon(16, 16, QImage::Format_ARGB32);
        icon.fill(Qt::green);
        QByteArray ico;
        QBuffer buffer(&ico);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(QImageWriter(&buffer, "ico").write(icon));

        QString error;
        // Write and Read round-trip the path/bytes pairs, so the package under test went through
        // the parser; a parse failure leaves its reason in `error`. The name with a space and '%'
        // exercises URL escaping in qmlImagesShowEmbeddedAssets.
        auto package = Korvane::Kit::AssetPackage::Read(Korvane::Kit::AssetPackage::Write({
                                                            { u"/Assets/icon.ico"_s, ico },
                                                            { u"/Assets/swatch.png"_s, Png(Swatch()) },
                                                            { u"/Assets/swatch 100%.png"_s, Png(Swatch()) },
                                                        }),
            error);
        QVERIFY2(package, qPrintable(error));
        AssetLoader::RegisterPackage(u"Test.Module"_s, std::move(*package));
        // The document root and the base URI both point at this module, so "/Assets/..." in QML
        // and the path part of an adaptive key resolve inside this package.
        AssetLoader::SetDocumentRoot(AssetLoader::Root(u"Test.Module"_s));
        DefaultImageProvider::SetBaseUri(AssetLoader::Root(u"Test.Module"_s));
    }

    void adaptsEachPixelToADarkGround()
    {
        const QImage adapted = DefaultImageProvider::Adapt(Swatch(), DarkGround);
        QCOMPARE(Hex(Pixel(adapted, 0)), Hex(qRgba(255, 255, 255, 255))); // black comes out white
        QCOMPARE(Hex(Pixel(adapted, 1)), Hex(qRgba(255, 255, 255, 128))); // alpha kept
        QCOMPARE(Hex(Pixel(adapted, 2)), Hex(qRgba(10, 20, 30, 0))); // transparent pixels as they are
        // White, the ground the images are drawn for, takes the new ground's lightness.
        QCOMPARE(QColor(Pixel(adapted, 3)).lightness(), DarkGround.lightness());
    }

    void keepsHueAndSaturation_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << QColor(255, 0, 0);
        QTest::newRow("dark teal") << QColor(0, 90, 100);
        QTest::newRow("pale orange") << QColor(250, 200, 150);
    }

    void keepsHueAndSaturation()
    {
        // Hue may drift by 1 degree and saturation by 3 of 255 through integer rounding in QColor.
        // For red, lightness 0.5, the expected lightness is 1 - 0.5 * (1 - 0.129) ≈ 0.564.
        QFETCH(QColor, colour);
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(colour);
        const QColor adapted(Pixel(DefaultImageProvider::Adapt(image, DarkGround), 0));
        QVERIFY2(qAbs(adapted.hslHue() - colour.hslHue()) <= 1, qPrintable(adapted.name()));
        QVERIFY2(qAbs(adapted.hslSaturation() - colour.hslSaturation()) <= 3, qPrintable(adapted.name()));
        // Each colour keeps its contrast: as far from the dark ground as it was from white.
        const float expected = 1.0f - colour.lightnessF() * (1.0f - DarkGround.lightnessF());
        QVERIFY2(qAbs(adapted.lightnessF() - expected) < 0.01f, qPrintable(adapted.name()));
    }

    void leavesImagesAloneAgainstWhite()
    {
        const QImage swatch = Swatch();
        // Against white the swatch must come out identical pixel by pixel, transparent and
        // half-transparent pixels included.
        const QImage adapted = DefaultImageProvider::Adapt(swatch, Qt::white);
        for (int x = 0; x < swatch.width(); ++x) {
            QCOMPARE(Hex(Pixel(adapted, x)), Hex(Pixel(swatch, x)));
        }
    }

    // Through the provider, as the dynamic images ask for it: only the mode and the variant decide
    // whether the bitmap is adapted.
    void modeAndVariantDecide_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("adapted");
        QTest::newRow("never, light") << Mode::Never << u"light"_s << false;
        QTest::newRow("never, dark") << Mode::Never << u"dark"_s << false;
        QTest::newRow("dark only, light") << Mode::DarkVariantOnly << u"light"_s << false;
        QTest::newRow("dark only, dark") << Mode::DarkVariantOnly << u"dark"_s << true;
        QTest::newRow("always, light") << Mode::Always << u"light"_s << true;
        QTest::newRow("always, dark") << Mode::Always << u"dark"_s << true;
    }

    void modeAndVariantDecide()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, variant);
        QFETCH(bool, adapted);
        // Set before the provider is built and used; it is put back to Never at the end so the
        // following rows and tests start from that mode.
        DefaultImageProvider::SetColorAdaptationMode(mode);
        const QColor ground = variant == u"dark"_s ? DarkGround : LightGround;

        DefaultImageProvider provider;
        QSize size;
        // The key has the form variant/rrggbb/asset path: ground.name() gives "#1f1f23", mid(1)
        // drops the '#', giving "dark/1f1f23/Assets/swatch.png". The empty requested size asks for
        // the image at its own size, 4x1.
        const QImage image =
            provider.requestImage(variant + u'/' + ground.name().mid(1) + u"/Assets/swatch.png"_s, &size, {});
        QCOMPARE(size, QSize(4, 1));
        // The expected image is built with Adapt itself, so this checks that the provider applies
        // the mode and the ground parsed from the key, not Adapt's arithmetic.
        const QImage expected = adapted ? DefaultImageProvider::Adapt(Swatch(), ground) : Swatch();
        for (int x = 0; x < 4; ++x) {
            QCOMPARE(Hex(Pixel(image, x)), Hex(Pixel(expected, x)));
        }
        // Black stays black on the light ground, and is white on the dark one whenever adapted.
        QCOMPARE(Hex(Pixel(image, 0)), Hex(adapted && variant == u"dark"_s ? 0xffffffff : 0xff000000));
        DefaultImageProvider::SetColorAdaptationMode(Mode::Never);
    }

    void rejectsMalformedKeys_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("warning");
        // Each row pairs a malformed key with the reason expected in the warning; "signed" guards
        // against a number parser that would accept a leading '+'.
        QTest::newRow("unknown variant") << u"dusk/1f1f23/Assets/swatch.png"_s << u"the variant must be light or dark"_s;
        QTest::newRow("short colour") << u"dark/1f1f2/Assets/swatch.png"_s << u"the background must be six hex digits, rrggbb"_s;
        QTest::newRow("not hex") << u"dark/1f1g23/Assets/swatch.png"_s << u"the background must be six hex digits, rrggbb"_s;
        QTest::newRow("signed") << u"dark/+f1f23/Assets/swatch.png"_s << u"the background must be six hex digits, rrggbb"_s;
        QTest::newRow("no path") << u"dark/1f1f23/"_s << u"expected <variant>/<background>/<asset path>"_s;
        QTest::newRow("no background") << u"dark"_s << u"expected <variant>/<background>/<asset path>"_s;
    }

    void rejectsMalformedKeys()
    {
        QFETCH(QString, key);
        QFETCH(QString, warning);
        // The provider reports the whole image URL before the reason. ignoreMessage also fails the
        // test if that warning never comes.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(u"image://adaptive/"_s + key + u": "_s + warning));
        DefaultImageProvider provider;
        QSize size;
        QVERIFY(provider.requestImage(key, &size, {}).isNull());
    }

    void missingAssetIsReported()
    {
        QTest::ignoreMessage(QtWarningMsg,
            "embedded://test.module/Assets/missing.png: module \"Test.Module\" has no asset \"/Assets/missing.png\"");
        DefaultImageProvider provider;
        QSize size;
        // A well-formed key naming an absent asset returns a null image and reports the embedded
        // URL it tried.
        QVERIFY(provider.requestImage(u"dark/1f1f23/Assets/missing.png"_s, &size, {}).isNull());
    }

    void configuringTwiceAddsNothing()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        Korvane::Kit::ConfigureQmlEngine(engine);
        // A second ConfigureQmlEngine call must not register a second interceptor; both providers
        // are present afterwards.
        QCOMPARE(engine.urlInterceptors().size(), 1);
        QVERIFY(engine.imageProvider(u"embedded"_s));
        QVERIFY(engine.imageProvider(u"adaptive"_s));
    }

    // A path under /Assets/ in a QML document reaches the asset through the interceptor; the
    // adaptive URL form reaches it through the default provider.
    void qmlImagesShowEmbeddedAssets()
    {
        // DarkVariantOnly adapts only the adaptive image with the dark variant, so that row turns
        // white in the frame while the plain paths stay black.
        DefaultImageProvider::SetColorAdaptationMode(Mode::DarkVariantOnly);
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        // Uncached images, see ReleaseTextures. (moc reads a double slash in a raw string as a
        // comment, hence no raw string here.)
        const auto window = Create(engine,
            "import QtQuick\n"
            "Window {\n"
            "    width: 40; height: 20\n"
            "    Image { objectName: 'plain'; cache: false; source: '/Assets/swatch.png'; width: 4; height: 1 }\n"
            "    Image { objectName: 'bound'; cache: false; source: '/Assets/' + 'swatch.png'; y: 2; width: 4; height: 1 }\n"
            "    Image {\n"
            "        objectName: 'adaptive'; cache: false; y: 4; width: 4; height: 1\n"
            "        source: 'image://adaptive/dark/1f1f23/Assets/swatch.png'\n"
            "    }\n"
            "    Image { objectName: 'spaced'; cache: false; source: '/Assets/swatch 100%25.png'; y: 6 }\n"
            "    Image {\n"
            "        objectName: 'adaptiveSpaced'; cache: false; y: 8\n"
            "        source: 'image://adaptive/dark/1f1f23/Assets/swatch 100%25.png'\n"
            "    }\n"
            "}\n");
        QVERIFY(window);
        auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
        quickWindow->show();
        QVERIFY(QTest::qWaitForWindowExposed(quickWindow));

        for (const char *name : { "plain", "bound", "adaptive", "spaced", "adaptiveSpaced" }) {
            auto *image = window->findChild<QQuickItem *>(QLatin1String(name));
            // All five must load, including the two with no explicit size, whose source size is
            // still the swatch's 4x1.
            QCOMPARE(image->property("status").toInt(), 1); // Image.Ready
            QCOMPARE(image->property("sourceSize").toSize(), QSize(4, 1));
        }

        // Rows 0, 2 and 4 sample the first pixel, opaque black, of the plain, bound and adaptive
        // images.
        const QImage frame = quickWindow->grabWindow();
        QCOMPARE(frame.pixelColor(0, 0), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(0, 2), QColor(Qt::black));
        QCOMPARE(frame.pixelColor(0, 4), QColor(Qt::white));
        // Done while the window is still shown and able to draw, before the mode is reset and the
        // window destroyed.
        ReleaseTextures(quickWindow);
        DefaultImageProvider::SetColorAdaptationMode(Mode::Never);
    }

    void missingQmlImageIsAnError()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        QTest::ignoreMessage(QtWarningMsg,
            "embedded://test.module/Assets/missing.png: module \"Test.Module\" has no asset \"/Assets/missing.png\"");
        QTest::ignoreMessage(QtWarningMsg,
            "qrc:/Test/Module/Probe.qml:2:13: QML Probe: Failed to get image from provider: "
            "image://embedded/test.module/Assets/missing.png");
        const auto image = Create(engine, R"(import QtQuick
            Image { source: "/Assets/missing.png" }
        )");
        QVERIFY(image);
        // The object is still created; only its status reports the failure.
        QCOMPARE(image->property("status").toInt(), 3); // Image.Error
    }

    void windowIconFromAnAsset()
    {
        QQmlEngine engine;
        Korvane::Kit::ConfigureQmlEngine(engine);
        const auto window = Create(engine, R"(import Korvane.Kit
            KitWindow { iconSource: "/Assets/icon.ico" }
        )");
        QVERIFY(window);
        // The ICO from initTestCase decodes to exactly one 16x16 size.
        QCOMPARE(qobject_cast<QWindow *>(window.get())->icon().availableSizes(), QList<QSize>({ QSize(16, 16) }));

        // A missing icon is reported with the property name and the embedded URL, and leaves the
        // window without an icon rather than failing to create it.
        QTest::ignoreMessage(QtWarningMsg,
            "qrc:/Test/Module/Probe.qml:2:13: QML Probe: iconSource: embedded://test.module/Assets/missing.ico: "
            "module \"Test.Module\" has no asset \"/Assets/missing.ico\"");
        const auto missing = Create(engine, R"(import Korvane.Kit
            KitWindow { iconSource: "/Assets/missing.ico" }
        )");
        QVERIFY(missing);
        // The window is still created; only its icon is left empty.
        QVERIFY(qobject_cast<QWindow *>(missing.get())->icon().isNull());
    }
};

KORVANE_TEST_MAIN(TestImageProviders)
#include "tst_imageproviders.moc"
