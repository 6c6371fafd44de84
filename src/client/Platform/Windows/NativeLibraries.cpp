/*
 * Implements the preloading as per-platform wrappers for the loader, the executable path and the
 * arguments, plus logic that runs on every platform. Preload passes the arguments after the
 * program name to ChooseBaseDirectory. LoadDepenceDlls then joins each file name to that directory
 * with CombinePath and hands the path to the Platform loader. System binds the real wrappers, and
 * tests can bind their own.
 */
#include "NativeLibraries.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <stdexcept>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client {

namespace {

bool IsSeparator(QChar c)
{
#ifdef Q_OS_WIN
    // A colon counts as a separator, so a drive gets none added: "C:" and "a.dll" give "C:a.dll".
    return c == u'\\' || c == u'/' || c == u':';
#else
    return c == u'/';
#endif
}

bool IsRooted(const QString &path)
{
#ifdef Q_OS_WIN
    // A leading slash or backslash, or a colon at index 1: both "D:\x.dll" and "D:x.dll" count as
    // rooted.
    return path.startsWith(u'\\') || path.startsWith(u'/') || (path.size() >= 2 && path[1] == u':');
#else
    return path.startsWith(u'/');
#endif
}

} // namespace

#ifdef Q_OS_WIN
namespace {
// Kept per thread, so a load on one thread never overwrites the error another thread reads.
thread_local DWORD t_lastPlatformError = 0;
}

DWORD NativeLibraries::LastPlatformError()
{
    return t_lastPlatformError;
}

// Loads through the ANSI entry point, converting with best fit as the system's ANSI code page allows.
void *NativeLibraries::LoadSystemLibrary(const QString &path)
{
    if (path.isNull()) {
        SetLastError(0);
        HMODULE module = LoadLibraryA(nullptr);
        t_lastPlatformError = GetLastError();
        return module;
    }
    const auto *wide = reinterpret_cast<const wchar_t *>(path.utf16());
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string ansi(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi.data(), size, nullptr, nullptr);
    // Cleared first, so a load that sets no error reads back 0, and read right after, before any
    // other call can replace it.
    SetLastError(0);
    HMODULE module = LoadLibraryA(ansi.c_str());
    t_lastPlatformError = GetLastError();
    return module;
}

QString NativeLibraries::ExecutablePath()
{
    // GetModuleFileNameW truncates silently to the buffer; a result that fills it may be cut.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        // Only a length below the size proves the path whole: 260 of 260 retries with 520, then
        // 1040, until it fits.
        if (length < buffer.size()) {
            return QString::fromWCharArray(buffer.data(), static_cast<qsizetype>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

QStringList NativeLibraries::ProcessArguments(int, char **)
{
    QStringList arguments;
    int count = 0;
    // The array is released with LocalFree once copied; if parsing fails, the list stays empty.
    if (wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 0; i < count; ++i) {
            arguments.append(QString::fromWCharArray(wide[i]));
        }
        LocalFree(wide);
    }
    return arguments;
}
#else
void *NativeLibraries::LoadSystemLibrary(const QString &)
{
    return nullptr;
}

QString NativeLibraries::ExecutablePath()
{
    return QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
}

QStringList NativeLibraries::ProcessArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    return arguments;
}
#endif

NativeLibraries::NativeLibraries(Platform platform)
    : m_platform(std::move(platform))
{
}

QString NativeLibraries::CombinePath(const QString &path1, const QString &path2)
{
    if (path1.isNull()) {
        throw std::invalid_argument("Value cannot be null. (Parameter 'path1')");
    }
    // An empty second part gives the first. An empty first or a rooted second gives the second. A
    // trailing separator joins directly. Otherwise one separator goes between, so "C:\app" and
    // "x.dll" give "C:\app\x.dll".
    if (path2.isEmpty()) {
        return path1;
    }
    if (path1.isEmpty() || IsRooted(path2)) {
        return path2;
    }
    if (IsSeparator(path1.back())) {
        return path1 + path2;
    }
    return path1 + QDir::separator() + path2;
}

QString NativeLibraries::ChooseBaseDirectory(const QStringList &args) const
{
    if (!args.isEmpty()) {
        // "C:\qt" is chosen only if "C:\qt\Qt6Gui.dll" exists; otherwise the executable's
        // directory is used.
        const QString marker = CombinePath(args.first(), QString::fromLatin1(MarkerFileName));
        if (m_platform.fileExists(marker)) {
            return args.first();
        }
    }
    return m_platform.applicationDirectory();
}

bool NativeLibraries::LoadDepenceDlls(const QString &baseDirectory) const
{
    if (baseDirectory.isNull()) {
        throw std::invalid_argument("Value cannot be null. (Parameter 'path1')");
    }
    // A failure is reported and the loop goes on, so later libraries are still tried.
    for (const char *name : FileNames) {
        const QString fileName = QString::fromLatin1(name);
        if (!LoadNativeDll(CombinePath(baseDirectory, fileName))) {
            m_platform.writeLine(u"Failed to load "_s + fileName + u'.');
        }
    }
    return true;
}

QString NativeLibraries::Preload(const QStringList &arguments) const
{
    // mid(1) drops the program name, so the first user argument is the candidate.
    const QString base = ChooseBaseDirectory(arguments.mid(1));
    LoadDepenceDlls(base);
    return base;
}

bool NativeLibraries::LoadNativeDll(const QString &path) const
{
    return m_platform.loadLibrary(path) != nullptr;
}

NativeLibraries::Platform NativeLibraries::System()
{
    Platform platform;
    platform.fileExists = [](const QString &path) { return QFileInfo(path).isFile(); };
    platform.loadLibrary = LoadSystemLibrary;
    platform.applicationDirectory = [] {
        // Runs before QCoreApplication exists, so the executable is asked of the system directly.
        return QDir::toNativeSeparators(QFileInfo(ExecutablePath()).absolutePath()) + QDir::separator();
    };
    platform.writeLine = [](const QString &line) {
        // Flushed at once, so the line is written even if the process ends soon after.
        std::fputs(line.toLocal8Bit().append('\n').constData(), stdout);
        std::fflush(stdout);
    };
    return platform;
}

} // namespace Korvane::Client
