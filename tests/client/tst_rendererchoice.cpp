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
        QProcessEnvironment environment;
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(u'=');
            environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
        QCOMPARE(RendererChoice::SceneGraphBackend(environment), backend);
    }
};

KORVANE_TEST_MAIN(TestRendererChoice)
#include "tst_rendererchoice.moc"
