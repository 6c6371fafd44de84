// The program's start-up steps on a real Windows loader (run under Wine here): which directory
// the libraries are taken from, what is written when one does not load, and where log lines go.
// An install directory longer than MAX_PATH is tried by long-install-dir.sh: CreateProcessW
// cannot start a program there, a shell can.
// windows.h first, as any Windows file of the program may have it: its macros (LoadLibrary and
// the like) must not reach into the start-up code's names.
#include <qt_windows.h>

#include <NativeLibraries.h>

#include <TestMain.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Korvane::Client::NativeLibraries;

namespace {

QString ProgramDirectory()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()) + u'\\';
}

QString FailureLine(const QString &name)
{
    return u"Failed to load "_s + name + u'.';
}

// What a run of the start-up steps did: the directory chosen and the lines written.
struct StartupRun {
    QString base;
    QStringList lines;
};

StartupRun RunStartup(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120'000) || process.exitCode() != 0) {
        qFatal("%ls did not run: %ls", qUtf16Printable(program), qUtf16Printable(process.errorString()));
    }
    StartupRun run;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("base ")) {
            run.base = QString::fromUtf8(trimmed.mid(5));
        } else if (!trimmed.isEmpty()) {
            run.lines.append(QString::fromLocal8Bit(trimmed));
        }
    }
    return run;
}

// Copies the named files from the program's directory into `directory`.
void CopyBesideProgram(const QStringList &names, const QString &directory)
{
    QDir().mkpath(directory);
    for (const QString &name : names) {
        if (!QFile::copy(ProgramDirectory() + name, directory + u'\\' + name)) {
            qFatal("cannot copy %ls into %ls", qUtf16Printable(name), qUtf16Printable(directory));
        }
    }
}

QStringList LibraryNames()
{
    QStringList names;
    for (const char *name : NativeLibraries::FileNames) {
        names.append(QString::fromLatin1(name));
    }
    return names;
}

// Whether `path` reaches LoadLibraryA intact: the system's ANSI code page holds every character.
bool SurvivesAnsi(const QString &path)
{
    return QString::fromLocal8Bit(path.toLocal8Bit()) == path;
}

// Starts `program` under the debugging API and returns every debug output string it sends.
QStringList DebugOutputOf(const QString &program)
{
    std::wstring commandLine = (u'"' + QDir::toNativeSeparators(program) + u'"').toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, DEBUG_ONLY_THIS_PROCESS, nullptr,
                        nullptr, &startup, &process)) {
        qFatal("CreateProcessW failed: %lu", GetLastError());
    }
    QStringList strings;
    for (bool running = true; running;) {
        DEBUG_EVENT event{};
        if (!WaitForDebugEvent(&event, 120'000)) {
            qFatal("no debug event for two minutes");
        }
        DWORD continueStatus = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO &info = event.u.DebugString;
            const size_t unit = info.fUnicode ? 2 : 1;
            QByteArray bytes(static_cast<qsizetype>(info.nDebugStringLength * unit), '\0');
            SIZE_T read = 0;
            ReadProcessMemory(process.hProcess, info.lpDebugStringData, bytes.data(), static_cast<SIZE_T>(bytes.size()),
                              &read);
            QString text = info.fUnicode ? QString::fromWCharArray(reinterpret_cast<const wchar_t *>(bytes.constData()),
                                                                   static_cast<qsizetype>(read / 2))
                                         : QString::fromLocal8Bit(bytes.first(static_cast<qsizetype>(read)));
            strings.append(text.left(text.indexOf(u'\0')));
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) {
                continueStatus = DBG_EXCEPTION_NOT_HANDLED;
            }
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            running = false;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continueStatus);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return strings;
}

} // namespace

class TestWindowsStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choosesTheDirectoryAndReportsFailures_data()
    {
        QTest::addColumn<QString>("folder");   // under a fresh temporary directory; empty: no argument
        QTest::addColumn<QStringList>("files"); // copied into it from the program's directory
        QTest::addColumn<bool>("chosen");       // whether the folder, not the program's, is the base
        QTest::addColumn<QStringList>("lines");

        const QStringList all = LibraryNames();
        QTest::newRow("no argument: the program's directory") << QString() << QStringList{} << false << QStringList{};
        QTest::newRow("directory with every library") << u"libs"_s << all << true << QStringList{};
        QTest::newRow("directory with the marker only")
            << u"libs"_s << QStringList{u"Qt6Gui.dll"_s} << true
            << QStringList{FailureLine(all[0]), FailureLine(all[1])};
        QTest::newRow("directory without the marker")
            << u"libs"_s << QStringList{u"harfbuzz.dll"_s, all[0]} << false << QStringList{};
        QTest::newRow("empty directory") << u"libs"_s << QStringList{} << false << QStringList{};
        // The marker test sees the Unicode name; LoadLibraryA then gets the ANSI code page's best
        // fit, which names no directory unless the code page holds these letters.
        QTest::newRow("directory outside the ANSI code page") << u"Łódź"_s << all << true << QStringList{u"ansi"_s};
    }

    void choosesTheDirectoryAndReportsFailures()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, files);
        QFETCH(bool, chosen);
        QFETCH(QStringList, lines);

        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        QStringList arguments;
        QString directory;
        if (!folder.isNull()) {
            directory = QDir::toNativeSeparators(temporary.path()) + u'\\' + folder;
            CopyBesideProgram(files, directory);
            arguments.append(directory);
        }
        if (lines == QStringList{u"ansi"_s}) {
            lines.clear();
            if (!SurvivesAnsi(directory)) {
                for (const QString &name : LibraryNames()) {
                    lines.append(FailureLine(name));
                }
            }
        }
        arguments.append(u"--later-arguments-do-not-count"_s);

        const StartupRun run = RunStartup(ProgramDirectory() + QStringLiteral(KORVANE_STARTUP_CHECK), arguments);
        QCOMPARE(run.base, chosen ? directory : ProgramDirectory());
        QCOMPARE(run.lines, lines);
    }

    // LoadLibraryA's result and the thread's last error right after it.
    void loaderKeepsTheLastError()
    {
        QVERIFY(!NativeLibraries::LoadSystemLibrary(ProgramDirectory() + u"not-shipped.dll"_s));
        QCOMPARE(NativeLibraries::LastPlatformError(), static_cast<unsigned long>(ERROR_MOD_NOT_FOUND));
        QVERIFY(NativeLibraries::LoadSystemLibrary(ProgramDirectory() + u"harfbuzz.dll"_s));
        QCOMPARE(NativeLibraries::LastPlatformError(), 0UL);
    }

    void logLinesGoToTheDebugOutput()
    {
        qputenv("KORVANE_CHECK_TRACE", "trace check: the download failed");
        const QStringList strings = DebugOutputOf(ProgramDirectory() + QStringLiteral(KORVANE_STARTUP_CHECK));
        qunsetenv("KORVANE_CHECK_TRACE");
        QStringList ours;
        for (const QString &text : strings) {
            if (text.startsWith(u'[')) {
                ours.append(text);
            }
        }
        QCOMPARE(ours, QStringList{u"[Warning] trace check: the download failed\n"_s});
    }
};

KORVANE_TEST_MAIN(TestWindowsStartup)
#include "tst_windowsstartup.moc"
