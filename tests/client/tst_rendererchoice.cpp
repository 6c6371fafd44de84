#include <RendererChoice.h>

#include <TestMain.h>

using namespace Qt::StringLiterals;
using Korvane::Client::RendererChoice;

// The renderer asked for before Qt starts: the software scene graph, unless the user's
// environment asks Qt for a backend or a graphics API, which then wins.
class TestRendererChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void softwareUnlessTheUserAsks_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("backend");

        QTest::newRow("nothing set") << QStringList{} << u"software"_s;
        // Settings about other things, the GL driver's own included, ask Qt for no backend.
        QTest::newRow("other settings") << QStringList{u"QT_QPA_PLATFORM=xcb"_s, u"LIBGL_ALWAYS_SOFTWARE=1"_s,
                                                       u"QT_OPENGL=software"_s, u"QSG_INFO=1"_s}
                                        << u"software"_s;
        // Qt reads an empty value as no setting.
        QTest::newRow("all three empty")
            << QStringList{u"QT_QUICK_BACKEND="_s, u"QMLSCENE_DEVICE="_s, u"QSG_RHI_BACKEND="_s} << u"software"_s;

        QTest::newRow("QT_QUICK_BACKEND=rhi") << QStringList{u"QT_QUICK_BACKEND=rhi"_s} << QString();
        QTest::newRow("QT_QUICK_BACKEND=software") << QStringList{u"QT_QUICK_BACKEND=software"_s} << QString();
        QTest::newRow("QMLSCENE_DEVICE=rhi") << QStringList{u"QMLSCENE_DEVICE=rhi"_s} << QString();
        QTest::newRow("QSG_RHI_BACKEND=opengl") << QStringList{u"QSG_RHI_BACKEND=opengl"_s} << QString();
        // A graphics API without a backend still means the default, hardware-accelerated one.
        QTest::newRow("QSG_RHI_BACKEND=vulkan, the backend empty")
            << QStringList{u"QSG_RHI_BACKEND=vulkan"_s, u"QT_QUICK_BACKEND="_s} << QString();
    }

    void softwareUnlessTheUserAsks()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, backend);
        QCOMPARE(RendererChoice::SceneGraphBackend(Environment(settings)), backend);
    }

    // The Windows build draws on the window's thread unless the user names a render loop; the
    // Linux build leaves the loop to Qt.
    void renderLoop_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("windowsBuild");
        QTest::addColumn<QString>("loop");

        QTest::newRow("Windows, nothing set") << QStringList{} << true << u"basic"_s;
        QTest::newRow("Windows, a GPU backend asked for") << QStringList{u"QSG_RHI_BACKEND=opengl"_s} << true << u"basic"_s;
        QTest::newRow("Windows, empty") << QStringList{u"QSG_RENDER_LOOP="_s} << true << u"basic"_s;
        QTest::newRow("Windows, the user's loop") << QStringList{u"QSG_RENDER_LOOP=threaded"_s} << true << QString();
        QTest::newRow("Linux, nothing set") << QStringList{} << false << QString();
        QTest::newRow("Linux, a GPU backend asked for") << QStringList{u"QSG_RHI_BACKEND=opengl"_s} << false << QString();
    }

    void renderLoop()
    {
        QFETCH(QStringList, settings);
        QFETCH(bool, windowsBuild);
        QFETCH(QString, loop);
        QCOMPARE(RendererChoice::RenderLoop(Environment(settings), windowsBuild), loop);
    }

private:
    static QProcessEnvironment Environment(const QStringList &settings)
    {
        QProcessEnvironment environment;
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(u'=');
            environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
        return environment;
    }
};

KORVANE_TEST_MAIN(TestRendererChoice)
#include "tst_rendererchoice.moc"
