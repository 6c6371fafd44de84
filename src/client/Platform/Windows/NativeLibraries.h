#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>

namespace Korvane::Client {

// Preloads, on Windows, the native libraries of Qt's renderer stack by full path from one
// directory, so that Qt's later loads by bare file name find them already in the process.
// The operating system sits behind `Platform`, so the logic runs and is tested everywhere.
class NativeLibraries
{
public:
    struct Platform {
        // Whether a regular file exists at `path` (relative paths against the working directory).
        std::function<bool(const QString &path)> fileExists;
        // Loads a library; null on failure.
        std::function<void *(const QString &path)> loadLibrary;
        // The directory of the executable, with a trailing separator.
        std::function<QString()> applicationDirectory;
        // Writes one line to standard output.
        std::function<void(const QString &line)> writeLine;
    };

    // In load order: Qt's OpenGL layer, text shaping, 2-D graphics (the marker file). All three
    // ship next to the program and Qt loads each of them at every start (Qt Quick imports
    // Qt6OpenGL.dll; Qt6Gui.dll imports the HarfBuzz it was built against), so a normal start
    // writes no line.
    static constexpr std::array<const char *, 3> FileNames{"Qt6OpenGL.dll", "harfbuzz.dll", "Qt6Gui.dll"};
    static constexpr const char *MarkerFileName = FileNames[2];

    explicit NativeLibraries(Platform platform);

    // The first argument when it is a directory holding the marker file; else the executable's directory.
    [[nodiscard]] QString ChooseBaseDirectory(const QStringList &args) const;

    // Tries every library in order, writing "Failed to load <name>." for each that does not load.
    // Always true. A null `baseDirectory` throws std::invalid_argument naming "path1".
    bool LoadDepenceDlls(const QString &baseDirectory) const;

    // Whether the loader returned a module for `path`.
    bool LoadNativeDll(const QString &path) const;

    // Joins two path parts, inserting a separator unless the first already ends with one; an
    // empty part leaves the other, a rooted second part wins. A null first part throws for "path1".
    [[nodiscard]] static QString CombinePath(const QString &path1, const QString &path2);

    // Main's preloading: the base directory from the arguments after the program name, then
    // every library from it. Returns the directory chosen.
    QString Preload(const QStringList &arguments) const;

    // The system loader: LoadLibraryA on Windows (best-fit ANSI path, last error kept for
    // LastPlatformError); elsewhere nothing is preloaded and it returns null. Not called
    // LoadLibrary: windows.h defines that name as a macro.
    static void *LoadSystemLibrary(const QString &path);
#ifdef Q_OS_WIN
    [[nodiscard]] static unsigned long LastPlatformError();
#endif

    // The operating system's own services.
    [[nodiscard]] static Platform System();

    // The full path of the running executable, however long.
    [[nodiscard]] static QString ExecutablePath();

    // The program's arguments as typed, the program name first. On Windows they are read from
    // the UTF-16 command line: Qt's WinMain hands main() arguments in the ANSI code page, which
    // loses every character outside it.
    [[nodiscard]] static QStringList ProcessArguments(int argc, char **argv);

private:
    Platform m_platform;
};

} // namespace Korvane::Client
