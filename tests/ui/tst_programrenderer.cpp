#include <RendererChoice.h>

#include <TestMain.h>

#include <QProcess>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

// The renderer the real program draws its window with on an X display, where Qt's own default is
// OpenGL: the software scene graph unless the user's environment asks for something else.
class TestProgramRenderer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsWithTheRendererChosen_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("api");

        QTest::newRow("nothing asked") << QStringList{} << u"software"_s;
        QTest::newRow("QSG_RHI_BACKEND=opengl") << QStringList{u"QSG_RHI_BACKEND=opengl"_s} << u"opengl"_s;
        QTest::newRow("QT_QUICK_BACKEND=rhi") << QStringList{u"QT_QUICK_BACKEND=rhi"_s} << u"opengl"_s;
    }

    void drawsWithTheRendererChosen()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, api);
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "runs on an X display (with-private-display.sh)");

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *setting : Korvane::Client::RendererChoice::UserSettings) {
            environment.remove(QString::fromLatin1(setting));
        }
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.insert(u"KORVANE_PROBE_FIRST_FRAME"_s, u"1"_s);
        for (const QString &setting : settings) {
            const qsizetype equals = setting.indexOf(u'=');
            environment.insert(setting.left(equals), setting.mid(equals + 1));
        }
        if (api != u"software"_s) {
            // Mesa's driver, unloaded before a sanitizer's leak check, leaves blocks that look
            // leaked (sanitized_program_on_xvfb checks that path with the driver kept loaded).
            environment.insert(u"ASAN_OPTIONS"_s, environment.value(u"ASAN_OPTIONS"_s) + u":detect_leaks=0"_s);
        }

        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(KORVANE_CLIENT_EXECUTABLE), QStringList{});
        QVERIFY2(program.waitForFinished(60'000), "the program did not draw its window and quit within 60 s");
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        const QString error = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == 0 && error.isEmpty(), qPrintable(error));
        static const QRegularExpression apiWord(u"^korvane-probe first-frame .* api=(\\w+)$"_s,
                                                QRegularExpression::MultilineOption);
        const auto match = apiWord.match(output);
        QVERIFY2(match.hasMatch(), qPrintable(output));
        QCOMPARE(match.captured(1), api);
    }
};

KORVANE_TEST_MAIN(TestProgramRenderer)
#include "tst_programrenderer.moc"
