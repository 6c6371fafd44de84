/*
 * Starts the client executable through /bin/sh with shell-built arguments and an altered
 * environment, then checks that each start either draws its window and exits with 0 or exits
 * non-zero with one line on standard error. initTestCase compiles three locales and writes a
 * fontconfig file with no font directories into a temporary directory, and rows point LOCPATH and
 * FONTCONFIG_FILE there. Start lays each row's settings over a fixed offscreen, software-rendered,
 * probe-enabled environment and kills a run that passes 60 s.
 */
#include <TestMain.h>

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

// The locales the program is started in, compiled here (LOCPATH) so that the machine needs none
// generated.
const QStringList Locales { u"tr_TR"_s, u"ar_EG"_s, u"de_DE"_s };

// What one start came to; exitCode and crashed only mean something when finished is true.
struct Run
{
    bool finished = false;
    bool crashed = false;
    int exitCode = -1;
    QString output;
    QString error;
};

// Runs the real program offscreen on the software renderer, with its first-frame probe, which
// quits it once it has drawn its window. `arguments` is shell text, so that a row can hand it
// bytes that are not UTF-8; `environment` holds NAME=value to set and NAME alone to remove.
Run Start(const QString &arguments, const QStringList &environment)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    variables.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    variables.insert(u"KORVANE_PROBE_FIRST_FRAME"_s, u"1"_s);
    // LC_ALL would override LANG, so it is removed and LANG reset, letting a row's LANG set the
    // locale.
    variables.insert(u"LANG"_s, u"C.UTF-8"_s);
    variables.remove(u"LC_ALL"_s);
    // Row settings come after the fixed ones and win: "LANG=tr_TR.UTF-8" replaces C.UTF-8, while a
    // bare "XDG_RUNTIME_DIR" removes that variable. Splitting at the first '=' keeps any later '='
    // in the value.
    for (const QString &setting : environment) {
        const qsizetype equals = setting.indexOf(u'=');
        if (equals < 0) {
            variables.remove(setting);
        } else {
            variables.insert(setting.left(equals), setting.mid(equals + 1));
        }
    }
    QProcess process;
    process.setProcessEnvironment(variables);
    // The executable path becomes the script's $0 and exec replaces the shell, so the exit code
    // and any crash are the client's own; `arguments` is spliced in unquoted, so $(seq 20000)
    // becomes 20000 separate arguments.
    process.start(u"/bin/sh"_s,
        { u"-c"_s, u"exec \"$0\" "_s + arguments, QStringLiteral(KORVANE_CLIENT_EXECUTABLE) });
    Run run;
    run.finished = process.waitForFinished(60'000);
    if (!run.finished) {
        // The killed process is waited on again so that it is reaped before its status is read.
        process.kill();
        process.waitForFinished();
    }
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.error = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// The program as a careless user or a hostile caller starts it: each start either runs cleanly
// (draws its window and quits with 0, saying nothing on standard error) or stops with one line on
// standard error and a non-zero code. None crashes, hangs or prints a stack.
class TestHostileStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_directory.isValid());
        QVERIFY(QDir(m_directory.path()).mkdir(u"locales"_s));
        for (const QString &locale : Locales) {
            QProcess localedef;
            // Each locale is compiled to locales/<name>.UTF-8, the name the rows later put in
            // LANG.
            localedef.start(u"localedef"_s,
                { u"-i"_s, locale, u"-f"_s, u"UTF-8"_s, m_directory.filePath(u"locales/%1.UTF-8"_s.arg(locale)) });
            QVERIFY2(localedef.waitForFinished(60'000) && localedef.exitCode() == 0,
                qPrintable(QString::fromLocal8Bit(localedef.readAllStandardError())));
        }
        QFile fonts(m_directory.filePath(u"fonts.conf"_s));
        QVERIFY(fonts.open(QIODevice::WriteOnly));
        // An empty fontconfig element configures no font directories, so the "no fonts at all" row
        // finds none.
        fonts.write("<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                    "<fontconfig></fontconfig>\n");
    }

    void startsCleanlyOrStopsWithOneLine_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<int>("exitCode"); // 0: runs and draws its window
        QTest::addColumn<QString>("error"); // what the one line says

        const QString locales = u"LOCPATH="_s + m_directory.filePath(u"locales"_s);
        const QString noFonts = u"FONTCONFIG_FILE="_s + m_directory.filePath(u"fonts.conf"_s);
        // The shell expands these: 100000 'x' characters as one argument, and printf octal escapes
        // giving bytes that are not UTF-8.
        const QString longText = u"\"$(head -c 100000 /dev/zero | tr '\\0' x)\""_s;
        const QString notUtf8 = u"\"$(printf '\\377\\376\\300\\200')\""_s;

        QTest::newRow("nothing") << QString() << QStringList() << 0 << QString();
        QTest::newRow("a long argument") << longText << QStringList() << 0 << QString();
        QTest::newRow("a long unknown option") << u"--"_s + longText << QStringList() << 2 << u"Unknown option"_s;
        QTest::newRow("an argument that is not UTF-8") << notUtf8 << QStringList() << 0 << QString();
        QTest::newRow("an option that is not UTF-8") << u"--"_s + notUtf8 << QStringList() << 2 << u"Unknown option"_s;
        QTest::newRow("an unknown option") << u"--frobnicate"_s << QStringList() << 2 << u"Unknown option"_s;
        QTest::newRow("many arguments") << u"$(seq 20000)"_s << QStringList() << 0 << QString();
        for (const QString &locale : Locales) {
            QTest::addRow("locale %s", qPrintable(locale))
                << QString() << QStringList { locales, u"LANG=%1.UTF-8"_s.arg(locale) } << 0 << QString();
        }
        // HOME is /dev/null and both XDG directories are unset, so the default cache and config
        // paths cannot be created.
        QTest::newRow("a home that cannot be written")
            << QString() << QStringList { u"HOME=/dev/null"_s, u"XDG_CACHE_HOME"_s, u"XDG_CONFIG_HOME"_s } << 0
            << QString();
        QTest::newRow("no runtime directory") << QString() << QStringList { u"XDG_RUNTIME_DIR"_s } << 0 << QString();
        QTest::newRow("no fonts at all") << QString() << QStringList { noFonts } << 0 << QString();
        // Scale factors from 0.5 to 8 start normally; 0, 100, -1 and 0.01 must stop with exit code
        // 2 and a line naming the setting.
        QTest::newRow("scale 0") << QString() << QStringList { u"QT_SCALE_FACTOR=0"_s } << 2 << u"QT_SCALE_FACTOR=0"_s;
        QTest::newRow("scale 100") << QString() << QStringList { u"QT_SCALE_FACTOR=100"_s } << 2
                                   << u"QT_SCALE_FACTOR=100"_s;
        QTest::newRow("scale -1") << QString() << QStringList { u"QT_SCALE_FACTOR=-1"_s } << 2
                                  << u"QT_SCALE_FACTOR=-1"_s;
        QTest::newRow("scale 0.01") << QString() << QStringList { u"QT_SCALE_FACTOR=0.01"_s } << 2
                                    << u"QT_SCALE_FACTOR=0.01"_s;
        QTest::newRow("font DPI 100000") << QString() << QStringList { u"QT_FONT_DPI=100000"_s } << 2
                                         << u"QT_FONT_DPI=100000"_s;
        QTest::newRow("the largest scale allowed") << QString() << QStringList { u"QT_SCALE_FACTOR=8"_s } << 0
                                                   << QString();
        QTest::newRow("the smallest scale allowed") << QString() << QStringList { u"QT_SCALE_FACTOR=0.5"_s } << 0
                                                    << QString();
    }

    void startsCleanlyOrStopsWithOneLine()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, environment);
        QFETCH(int, exitCode);
        QFETCH(QString, error);

        const Run run = Start(arguments, environment);
        // Only the first 4000 characters of standard error go into failure messages.
        const QString said = u"\nstandard error:\n"_s + run.error.left(4000);
        QVERIFY2(run.finished, qPrintable(u"the program did not end"_s + said));
        QVERIFY2(!run.crashed, qPrintable(u"the program crashed"_s + said));
        // These patterns match sanitizer reports and stack traces, which no run may print whatever
        // its exit code.
        QVERIFY2(!run.error.contains(QRegularExpression(u"Sanitizer|runtime error|#\\d+ 0x|Stack|backtrace"_s)),
            qPrintable(said));
        QVERIFY2(run.exitCode == exitCode, qPrintable(u"exit code %1"_s.arg(run.exitCode) + said));
        if (exitCode == 0) {
            QVERIFY2(run.error.isEmpty(), qPrintable(said));
            // The first-frame probe prints this line once the window is drawn, proving the run got
            // that far.
            QVERIFY2(run.output.startsWith(u"korvane-probe first-frame "_s), qPrintable(run.output));
        } else {
            QVERIFY2(run.error.startsWith(u"korvane-client: "_s), qPrintable(said));
            // Exactly one newline, at the end, means exactly one line.
            QVERIFY2(run.error.count(u'\n') == 1 && run.error.endsWith(u'\n'), qPrintable(said));
            QVERIFY2(run.error.contains(error), qPrintable(said));
            QCOMPARE(run.output, QString());
        }
    }

private:
    // Holds the compiled locales and fonts.conf for every row.
    QTemporaryDir m_directory;
};

KORVANE_TEST_MAIN(TestHostileStartup)
#include "tst_hostilestartup.moc"
