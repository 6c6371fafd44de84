/*
 * Checks CommandLine::Parse in process and DisplaySettings::Check on an environment of the test's
 * making, then runs the built client executable to see what it does for real. Parse returns a
 * Result: an exit code when the program should stop at once (absent when it runs on), the
 * positional arguments, text for standard output or standard error, and, with --feed, an update
 * source and a current version. The child-process tests check that help, version and usage
 * mistakes are answered with no display at hand, that an unreadable feed ends the program with
 * code 1, and that Qt's own options still reach Qt.
 */
#include <ClientVersion.h>
#include <CommandLine.h>
#include <DisplaySettings.h>

#include <ProcessRun.h>
#include <TestMain.h>

#include <QProcess>
#include <QTcpServer>

using namespace Qt::StringLiterals;
using Korvane::Client::CommandLine;

namespace {

using Run = Korvane::Testing::ProcessRun;

// Runs the real program with `arguments` and an environment in which it cannot reach any display:
// had it made its application object, Qt would abort for want of one.
Run RunWithoutDisplay(const QStringList &arguments)
{
    // The child keeps the test's environment so it can still find its libraries; only the display
    // variables go.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    // Forcing xcb with no DISPLAY means Qt would abort if the program made its application object,
    // so an exit with the expected code proves it answered before that.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    return Korvane::Testing::RunProcess(QStringLiteral(KORVANE_CLIENT_EXECUTABLE), arguments, environment);
}

// The base64 form of `size` bytes.
QString Key(int size)
{
    // All `size` bytes are the same value; Key(32) is the accepted length, Key(31) one short of
    // it.
    return QString::fromLatin1(QByteArray(size, '\x2a').toBase64());
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parses_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode"); // -1: the program runs
        QTest::addColumn<QStringList>("positional");

        const QStringList none;
        // Even an empty list, with no program name at all, parses and lets the program run.
        QTest::newRow("nothing") << QStringList {} << -1 << none;
        QTest::newRow("program only") << QStringList { u"/usr/bin/korvane-client"_s } << -1 << none;
        QTest::newRow("a directory") << QStringList { u"korvane-client"_s, u"C:\\libs"_s } << -1
                                     << QStringList { u"C:\\libs"_s };
        // An empty argument is kept as a positional one, not dropped.
        QTest::newRow("empty first argument")
            << QStringList { u"k"_s, u""_s, u"b"_s } << -1 << QStringList { u""_s, u"b"_s };
        // Each of Qt's single-dash options takes the next argument as its value, so only "dir" is
        // left positional, and -reverse takes none.
        QTest::newRow("Qt's options, one dash") << QStringList { u"k"_s, u"-platform"_s, u"offscreen"_s, u"-reverse"_s,
            u"-qwindowgeometry"_s, u"300x200+0+0"_s, u"-qwindowtitle"_s, u"T"_s, u"-style"_s, u"Basic"_s, u"-session"_s,
            u"abc_1"_s, u"-plugin"_s, u"evdevtouch"_s, u"-platformtheme"_s, u"gtk3"_s, u"dir"_s }
                                                << -1 << QStringList { u"dir"_s };
        // Qt's options also pass with two dashes or with their value after '='.
        QTest::newRow("Qt's options, two dashes and =") << QStringList { u"k"_s, u"--platform"_s, u"xcb"_s,
            u"-qmljsdebugger=port:1234"_s, u"-style=fusion"_s, u"--reverse"_s }
                                                        << -1 << none;
        // The xcb platform's options are let through too; -nograb and -dograb take no value, the
        // others take one.
        QTest::newRow("xcb's options") << QStringList { u"k"_s, u"-display"_s, u":1"_s, u"-name"_s, u"n"_s,
            u"-nograb"_s, u"-title"_s, u"t"_s, u"-geometry"_s, u"1x1"_s, u"-visual"_s, u"33"_s, u"-icon"_s, u"i"_s,
            u"-dograb"_s } << -1 << none;
        // The value is consumed by -qwindowtitle, so this "--help" neither shows help nor counts
        // as positional.
        QTest::newRow("a Qt option's value that looks like an option")
            << QStringList { u"k"_s, u"-qwindowtitle"_s, u"--help"_s } << -1 << none;
        // After "--" every argument is positional, even one that looks like an option.
        QTest::newRow("after --, options are arguments")
            << QStringList { u"k"_s, u"--"_s, u"--help"_s } << -1 << QStringList { u"--help"_s };
        QTest::newRow("--help") << QStringList { u"k"_s, u"--help"_s } << 0 << none;
        // Help wins over the positional "dir" and the Qt option beside it, and leaves no
        // positional arguments.
        QTest::newRow("-h among other things") << QStringList { u"k"_s, u"dir"_s, u"-h"_s, u"-reverse"_s } << 0 << none;
        QTest::newRow("--version") << QStringList { u"k"_s, u"--version"_s } << 0 << none;
        QTest::newRow("-v") << QStringList { u"k"_s, u"-v"_s } << 0 << none;
        // Exit code 2 marks a mistake on the command line, whether the option is long or a
        // single-dash word Qt does not know.
        QTest::newRow("unknown long option") << QStringList { u"k"_s, u"--frobnicate"_s } << 2 << none;
        QTest::newRow("unknown single-dash word") << QStringList { u"k"_s, u"-stylesheet"_s, u"x.qss"_s } << 2 << none;
        // An unknown option is reported even beside --help; help is not shown.
        QTest::newRow("unknown option beside --help") << QStringList { u"k"_s, u"--help"_s, u"--nope"_s } << 2 << none;
        QTest::newRow("a value given to a flag") << QStringList { u"k"_s, u"--version=2"_s } << 2 << none;
        // A Qt option with no value after it is a mistake, not an option to pass on.
        QTest::newRow("Qt option without its value") << QStringList { u"k"_s, u"-platform"_s } << 2 << none;
        QTest::newRow("--feed") << QStringList { u"k"_s, u"--feed"_s, u"https://e.org/feed.json"_s } << -1 << none;
        QTest::newRow("--feed without its value") << QStringList { u"k"_s, u"--feed"_s } << 2 << none;
        // --public-key, --output, --current-version, --progress and --no-window are each refused
        // without --feed.
        QTest::newRow("--public-key without --feed") << QStringList { u"k"_s, u"--public-key"_s, Key(32) } << 2 << none;
        QTest::newRow("--output without --feed") << QStringList { u"k"_s, u"--output"_s, u"/tmp"_s } << 2 << none;
        // A key must decode to 32 bytes; 31 is refused.
        QTest::newRow("a key of 31 bytes")
            << QStringList { u"k"_s, u"--feed"_s, u"f.json"_s, u"--public-key"_s, Key(31) } << 2 << none;
        QTest::newRow("--current-version without --feed")
            << QStringList { u"k"_s, u"--current-version"_s, u"11.2.6"_s } << 2 << none;
        QTest::newRow("--current-version that is not a version")
            << QStringList { u"k"_s, u"--feed"_s, u"f.json"_s, u"--current-version"_s, u"latest"_s } << 2 << none;
        // --progress accepts json; --progress=xml is refused.
        QTest::newRow("--progress and --no-window")
            << QStringList { u"k"_s, u"--feed"_s, u"f.json"_s, u"--progress=json"_s, u"--no-window"_s } << -1 << none;
        QTest::newRow("--progress in another format")
            << QStringList { u"k"_s, u"--feed"_s, u"f.json"_s, u"--progress=xml"_s } << 2 << none;
        QTest::newRow("--progress without --feed") << QStringList { u"k"_s, u"--progress=json"_s } << 2 << none;
        QTest::newRow("--no-window without --feed") << QStringList { u"k"_s, u"--no-window"_s } << 2 << none;
        QTest::newRow("a key that is not base64")
            << QStringList { u"k"_s, u"--feed"_s, u"f.json"_s, u"--public-key"_s, u"not base64!"_s } << 2 << none;
    }

    void parses()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, positional);

        const CommandLine::Result result = CommandLine::Parse(arguments);
        // An absent exit code reads as -1, the value these rows use for a program that runs on.
        QCOMPARE(result.exitCode.value_or(-1), exitCode);
        QCOMPARE(result.positionalArguments, positional);
        // A mistake is told on standard error, in one line; help and version on standard output.
        QCOMPARE(result.error.isEmpty(), exitCode != CommandLine::UsageErrorExitCode);
        QCOMPARE(result.error.count(u'\n'), result.error.isEmpty() ? 0 : 1);
        // Standard output is used only when the program stops with 0, that is, for help and
        // version.
        QCOMPARE(result.output.isEmpty(), exitCode != 0);
    }

    void mistakesNameTheOptionAndTheWayToHelp()
    {
        // The program is named by the last part of argv[0], without its directory.
        const CommandLine::Result result = CommandLine::Parse({ u"/usr/bin/korvane-client"_s, u"--frobnicate"_s });
        QCOMPARE(result.error, u"korvane-client: Unknown option 'frobnicate'. Try 'korvane-client --help'.\n"_s);
    }

    void helpListsOurOptionsAndNotQts()
    {
        const QString help = CommandLine::Parse({ u"/usr/bin/korvane-client"_s, u"--help"_s }).output;
        QVERIFY2(help.startsWith(u"Usage: korvane-client [options] [directory]\n"_s), qPrintable(help));
        QVERIFY(help.contains(u"--help"_s));
        QVERIFY(help.contains(u"--version"_s));
        // The help may name -platform in its text, but lists none of Qt's or xcb's options as
        // options of its own.
        QVERIFY(help.contains(u"-platform"_s)); // named in the description, not as an option of ours
        QVERIFY(!help.contains(u"--platform"_s));
        QVERIFY(!help.contains(u"--nograb"_s));
        // Each outcome's exit code, for a caller.
        for (const QString &code : { u"  0  the update is in place"_s, u"  1  the feed, the download"_s,
                 u"  2  the command line"_s, u"  3  up to date"_s, u"  4  cancelled"_s }) {
            // Each line gives a code and the start of its meaning, indented by two spaces.
            QVERIFY2(help.contains(code), qPrintable(code));
        }
    }

    void feedOptionsMakeAnUpdateSource()
    {
        const CommandLine::Result plain = CommandLine::Parse({ u"k"_s });
        QVERIFY(!plain.update);
        const CommandLine::Result result = CommandLine::Parse(
            { u"k"_s, u"--feed"_s, u"f.json"_s, u"--public-key"_s, Key(32), u"--output"_s, u"/srv/updates"_s });
        QVERIFY(result.update);
        QCOMPARE(result.update->feed, u"f.json"_s);
        QCOMPARE(result.update->publicKey, QByteArray(32, '\x2a'));
        QCOMPARE(result.update->outputDirectory, u"/srv/updates"_s);
        // No version given and none configured: every well-formed offer is newer.
        QVERIFY(!result.currentVersion);

        const CommandLine::Result versioned
            = CommandLine::Parse({ u"k"_s, u"--feed"_s, u"f.json"_s, u"--current-version"_s, u"11.2.10-rc1"_s });
        // The given version is parsed and written back unchanged, pre-release part included.
        QVERIFY(versioned.currentVersion);
        QCOMPARE(versioned.currentVersion->ToString(), u"11.2.10-rc1"_s);
    }

    // Without a window, a feed that cannot be read ends the program with one line on standard
    // error and exit code 1 (a failure, not a mistake on the command line). (The window stays up
    // and shows the reason: see the view's tests.)
    void aFeedThatCannotBeReadEndsTheProgram()
    {
        QTemporaryDir directory;
        const QString malformed = directory.filePath(u"feed.json"_s);
        QFile file(malformed);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Valid JSON that lacks "size", to reach the malformed-feed message.
        file.write("{\"version\": \"1.0\", \"url\": \"https://example.org/k.bin\"}");
        file.close();
        const QString missing = directory.filePath(u"missing.json"_s);
        // Listening and then closing frees a port with nothing behind it, so a connection to it is
        // refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString unreachable = u"http://127.0.0.1:%1/feed.json"_s.arg(port);

        // Each feed is paired with the reason expected after the "korvane-client: failed: "
        // prefix.
        const QList<std::pair<QString, QString>> cases {
            { missing, u"cannot read the update feed %1: No such file or directory"_s.arg(missing) },
            { unreachable,
                u"cannot read the update feed %1: connection refused by 127.0.0.1:%2"_s.arg(unreachable).arg(port) },
            { malformed, u"the update feed %1 is malformed: \"size\" is missing or not a positive whole number"_s.arg(
                             malformed) },
        };
        for (const auto &[feed, error] : cases) {
            QProcess process;
            process.start(QStringLiteral(KORVANE_CLIENT_EXECUTABLE), { u"--no-window"_s, u"--feed"_s, feed });
            QVERIFY(process.waitForFinished(30'000));
            QCOMPARE(process.exitCode(), 1);
            // Exactly one line on standard error and nothing on standard output, for each of the
            // three feeds.
            QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()), u"korvane-client: failed: "_s + error + u"\n"_s);
            QCOMPARE(process.readAllStandardOutput(), QByteArray());
        }
    }

    // Qt's scale and font resolution from the environment, refused outside what the window can be
    // drawn at; the bounds themselves pass.
    void displaySettingsOutOfBoundsAreRefused_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("dpi");
        QTest::addColumn<QString>("error");
        const QString scaleError = u"k: QT_SCALE_FACTOR=%1 is not a scale the window can be drawn at (0.5 to 8).\n"_s;
        const QString dpiError = u"k: QT_FONT_DPI=%1 is not a font resolution text can be drawn at (48 to 960).\n"_s;
        // A null value leaves the variable unset; an empty one is set, and must count as absent.
        QTest::newRow("neither") << QString() << QString() << QString();
        QTest::newRow("empty is none") << u""_s << u""_s << QString();
        QTest::newRow("ordinary") << u"1.5"_s << u"96"_s << QString();
        QTest::newRow("smallest and least") << u"0.5"_s << u"48"_s << QString();
        QTest::newRow("largest and most") << u"8"_s << u"960"_s << QString();
        // Qt reads 0x60 as a number in hexadecimal, and Check accepts it the same way.
        QTest::newRow("hexadecimal DPI, as Qt reads it") << QString() << u"0x60"_s << QString();
        QTest::newRow("scale zero") << u"0"_s << QString() << scaleError.arg(u"0"_s);
        QTest::newRow("scale negative") << u"-1"_s << QString() << scaleError.arg(u"-1"_s);
        QTest::newRow("scale tiny") << u"0.01"_s << QString() << scaleError.arg(u"0.01"_s);
        QTest::newRow("scale huge") << u"100"_s << QString() << scaleError.arg(u"100"_s);
        QTest::newRow("scale not a number") << u"nan"_s << QString() << scaleError.arg(u"nan"_s);
        QTest::newRow("scale infinite") << u"inf"_s << QString() << scaleError.arg(u"inf"_s);
        QTest::newRow("scale in words") << u"large"_s << QString() << scaleError.arg(u"large"_s);
        // A decimal comma is not read as a decimal point.
        QTest::newRow("scale with a decimal comma") << u"1,5"_s << QString() << scaleError.arg(u"1,5"_s);
        QTest::newRow("DPI huge") << QString() << u"100000"_s << dpiError.arg(u"100000"_s);
        QTest::newRow("DPI zero") << QString() << u"0"_s << dpiError.arg(u"0"_s);
        // A value too large for an int is refused rather than wrapped into range.
        QTest::newRow("DPI past an int") << QString() << u"99999999999"_s << dpiError.arg(u"99999999999"_s);
        QTest::newRow("DPI fractional") << QString() << u"96.5"_s << dpiError.arg(u"96.5"_s);
        // Only the first 40 characters of a long value appear in the message.
        QTest::newRow("a long value is cut") << u"9"_s.repeated(100) << QString() << scaleError.arg(u"9"_s.repeated(40));
    }

    void displaySettingsOutOfBoundsAreRefused()
    {
        QFETCH(QString, scale);
        QFETCH(QString, dpi);
        QFETCH(QString, error);
        // An empty environment, not the system's, so only the variables set below exist.
        QProcessEnvironment environment;
        if (!scale.isNull()) {
            environment.insert(u"QT_SCALE_FACTOR"_s, scale);
        }
        if (!dpi.isNull()) {
            environment.insert(u"QT_FONT_DPI"_s, dpi);
        }
        // Check returns an empty string when both values are acceptable; otherwise a line prefixed
        // with the given program name.
        QCOMPARE(Korvane::Client::DisplaySettings::Check(environment, u"k"_s), error);
    }

    void versionIsTheProjects()
    {
        // The version line is the program name and ClientVersion, ending in a newline.
        QCOMPARE(CommandLine::Parse({ u"korvane-client"_s, u"--version"_s }).output,
            u"korvane-client %1\n"_s.arg(QString::fromLatin1(Korvane::Client::ClientVersion)));
    }

    // The real program answers these before it needs a display, and never opens a window.
    void programAnswersWithoutAWindow_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("error");

        QTest::newRow("--help") << QStringList { u"--help"_s } << 0 << u"Usage: korvane-client"_s << QString();
        QTest::newRow("--version") << QStringList { u"--version"_s } << 0
                                   << u"korvane-client %1\n"_s.arg(QString::fromLatin1(Korvane::Client::ClientVersion))
                                   << QString();
        // The unknown option is refused even with -platform offscreen given, before any display is
        // needed.
        QTest::newRow("unknown option") << QStringList {
            u"-platform"_s, u"offscreen"_s, u"--frobnicate"_s
        } << 2 << QString() << u"korvane-client: Unknown option 'frobnicate'. Try 'korvane-client --help'.\n"_s;
    }

    void programAnswersWithoutAWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, output);
        QFETCH(QString, error);

        const Run run = RunWithoutDisplay(arguments);
        QCOMPARE(run.exitCode, exitCode);
        // An empty expected output means the program wrote nothing; otherwise its output must
        // start with the expected text.
        QVERIFY2(output.isEmpty() ? run.output.isEmpty() : run.output.startsWith(output), qPrintable(run.output));
        QCOMPARE(run.error, error);
    }

    // Qt's options and a directory argument still reach Qt and the window: the program starts,
    // presents its first frame on the platform chosen by -platform, and ends normally.
    void programPassesQtsOptionsOn()
    {
        // -platform offscreen must win over this xcb, or the program would find no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s); // overridden by -platform below
        // With this variable set, the test expects the program to print a line starting
        // "korvane-probe first-frame" and then end with code 0.
        environment.insert(u"KORVANE_PROBE_FIRST_FRAME"_s, u"1"_s);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(KORVANE_CLIENT_EXECUTABLE),
            { u"some-directory"_s, u"-platform"_s, u"offscreen"_s, u"-reverse"_s, u"-qwindowtitle"_s, u"Other"_s });
        QVERIFY(process.waitForFinished(60'000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().startsWith("korvane-probe first-frame"));
        // Nothing on standard error: Qt's options and the directory argument produce no complaint.
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }
};

KORVANE_TEST_MAIN(TestCommandLine)
#include "tst_commandline.moc"
