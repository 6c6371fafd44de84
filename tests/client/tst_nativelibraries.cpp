/*
 * Checks NativeLibraries against a fake platform. FakeSystem hands it lambdas for file checks,
 * library loading, the program's directory and line output, and records each load tried and each
 * line written. Each table row compares the chosen base directory, the load attempts in order and
 * the failure lines. ChooseBaseDirectory runs first, and its result is passed to LoadDepenceDlls.
 * CombinePath's joining rules, with drive-letter cases on Windows, are checked on their own, and a
 * null directory must throw before any load is tried.
 */
#include <NativeLibraries.h>

#include <TestMain.h>

#include <QDir>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Korvane::Client::NativeLibraries;

namespace {

// A system whose file system holds `files`; a library loads exactly when its file is there.
struct FakeSystem {
    // Paths the fake treats as present. Existence checks and loads succeed only for these exact
    // strings, so an expected path must match the joined path character for character.
    QStringList files;
    // Every path passed to loadLibrary, in call order, whether it loaded or not.
    QStringList attempts;
    // Lines the code under test wrote, such as its messages about libraries that failed to load.
    QStringList lines;

    // The lambdas capture this, so the FakeSystem must outlive the Platform and the
    // NativeLibraries built from it.
    NativeLibraries::Platform Platform()
    {
        NativeLibraries::Platform platform;
        platform.fileExists = [this](const QString &path) { return files.contains(path); };
        platform.loadLibrary = [this](const QString &path) -> void * {
            attempts.append(path);
            // Any non-null pointer counts as loaded; the fake returns itself because nothing here
            // uses the handle.
            return files.contains(path) ? this : nullptr;
        };
        // Ends in a slash, so the program's directory joined with a name gets no added separator,
        // unlike the rows that append Sep.
        platform.applicationDirectory = [] { return u"/opt/korvane/"_s; };
        platform.writeLine = [this](const QString &line) { lines.append(line); };
        return platform;
    }
};

// Prefixes each name with directory as given and adds no separator, so callers pass a directory
// that already ends in one.
QStringList In(const QString &directory, const QStringList &names)
{
    QStringList paths;
    for (const QString &name : names) {
        paths.append(directory + name);
    }
    return paths;
}

// The libraries in the order they are tried; every row's attempts list keeps this order.
const QStringList AllNames{u"Qt6OpenGL.dll"_s, u"harfbuzz.dll"_s, u"Qt6Gui.dll"_s};

// The separator the join inserts: the platform's own.
const QString Sep = QDir::separator();

} // namespace

class TestNativeLibraries : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preloadsFromTheChosenDirectory_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QStringList>("attempts");
        QTest::addColumn<QStringList>("lines");

        const QStringList besideProgram = In(u"/opt/korvane/"_s, AllNames);

        QTest::newRow("no arguments") << QStringList{} << besideProgram << u"/opt/korvane/"_s << besideProgram
                                      << QStringList{};
        // /libs holds only harfbuzz.dll, which is not enough for it to be chosen, so the program's
        // directory is used and /libs is never tried.
        QTest::newRow("directory without the marker")
            << QStringList{u"/libs"_s} << (besideProgram + QStringList{u"/libs/harfbuzz.dll"_s})
            << u"/opt/korvane/"_s << besideProgram << QStringList{};
        // /libs lacks harfbuzz.dll but is still chosen; every library is tried there, and only the
        // missing one is reported.
        QTest::newRow("marker present, text shaping missing")
            << QStringList{u"/libs"_s} << In(u"/libs"_s + Sep, {u"Qt6OpenGL.dll"_s, u"Qt6Gui.dll"_s}) << u"/libs"_s
            << In(u"/libs"_s + Sep, AllNames) << QStringList{u"Failed to load harfbuzz.dll."_s};
        // Each failed load writes its own line, and the loading still carries on to the next
        // library.
        QTest::newRow("nothing loads") << QStringList{} << QStringList{} << u"/opt/korvane/"_s << besideProgram
                                       << QStringList{u"Failed to load Qt6OpenGL.dll."_s,
                                              u"Failed to load harfbuzz.dll."_s, u"Failed to load Qt6Gui.dll."_s};
        QTest::newRow("trailing separator") << QStringList{u"/libs/"_s} << In(u"/libs/"_s, AllNames) << u"/libs/"_s
                                            << In(u"/libs/"_s, AllNames) << QStringList{};
        QTest::newRow("relative directory") << QStringList{u"libs"_s} << In(u"libs"_s + Sep, AllNames) << u"libs"_s
                                            << In(u"libs"_s + Sep, AllNames) << QStringList{};
        // An empty, non-null argument is taken as the base, and CombinePath then leaves each name
        // bare.
        QTest::newRow("empty first argument") << QStringList{QString(u""_s)} << AllNames << QString(u""_s) << AllNames
                                              << QStringList{};
        // Only the first argument counts: /nothing is not chosen, and the program's directory is
        // used even though /libs holds every library.
        QTest::newRow("later arguments are ignored")
            << QStringList{u"/nothing"_s, u"/libs"_s} << (besideProgram + In(u"/libs"_s + Sep, AllNames))
            << u"/opt/korvane/"_s << besideProgram << QStringList{};
    }

    void preloadsFromTheChosenDirectory()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, files);
        QFETCH(QString, base);
        QFETCH(QStringList, attempts);
        QFETCH(QStringList, lines);

        // files is copied into the fake; attempts and lines start empty.
        FakeSystem system{files, {}, {}};
        const NativeLibraries libraries(system.Platform());
        const QString chosen = libraries.ChooseBaseDirectory(args);
        QCOMPARE(chosen, base);
        // True in every row, even "nothing loads", so failures show only in the written lines, not
        // in the result.
        QVERIFY(libraries.LoadDepenceDlls(chosen));
        QCOMPARE(system.attempts, attempts);
        QCOMPARE(system.lines, lines);
    }

    // A null QString, unlike the empty one in the "empty first argument" row, must throw
    // std::invalid_argument whose text names 'path1', before any load is attempted.
    void nullDirectoryIsAnArgumentError()
    {
        FakeSystem system;
        const NativeLibraries libraries(system.Platform());
        try {
            libraries.LoadDepenceDlls(QString());
            QFAIL("a null directory must be rejected");
        } catch (const std::invalid_argument &error) {
            QVERIFY(QByteArray(error.what()).contains("'path1'"));
        }
        QVERIFY(system.attempts.isEmpty());
    }

    // An empty first part gives the second unchanged, an empty second gives the first, and a
    // rooted second replaces the first entirely.
    void combinePath_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("joined");

        QTest::newRow("separator inserted") << u"/a"_s << u"b.dll"_s << u"/a"_s + Sep + u"b.dll"_s;
        QTest::newRow("separator kept") << u"/a/"_s << u"b.dll"_s << u"/a/b.dll"_s;
        QTest::newRow("empty first") << u""_s << u"b.dll"_s << u"b.dll"_s;
        QTest::newRow("rooted second wins") << u"/a"_s << u"/b.dll"_s << u"/b.dll"_s;
        QTest::newRow("empty second") << u"/a"_s << u""_s << u"/a"_s;
#ifdef Q_OS_WIN
        QTest::newRow("drive directory") << u"C:\\k"_s << u"b.dll"_s << u"C:\\k\\b.dll"_s;
        QTest::newRow("backslash kept") << u"C:\\k\\"_s << u"b.dll"_s << u"C:\\k\\b.dll"_s;
        // A bare drive gets no separator, which leaves a drive-relative path.
        QTest::newRow("drive-relative first") << u"C:"_s << u"b.dll"_s << u"C:b.dll"_s;
        QTest::newRow("second with a drive wins") << u"C:\\k"_s << u"D:\\b.dll"_s << u"D:\\b.dll"_s;
        QTest::newRow("backslash-rooted second wins") << u"C:\\k"_s << u"\\b.dll"_s << u"\\b.dll"_s;
#endif
    }

    void combinePath()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, joined);
        QCOMPARE(NativeLibraries::CombinePath(first, second), joined);
    }
};

KORVANE_TEST_MAIN(TestNativeLibraries)
#include "tst_nativelibraries.moc"
