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

    // In load order: OpenGL ES translation layer, text shaping, 2-D graphics (the marker file).
    static constexpr std::array<const char *, 3> FileNames{"libGLESv2.dll", "harfbuzz.dll", "Qt6Gui.dll"};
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

    // The system loader: LoadLibraryA on Windows (best-fit ANSI path, last error kept for
    // LastPlatformError); elsewhere nothing is preloaded and it returns null.
    static void *LoadLibrary(const QString &path);
#ifdef Q_OS_WIN
    [[nodiscard]] static unsigned long LastPlatformError();
#endif

    // The operating system's own services.
    [[nodiscard]] static Platform System();

private:
    Platform m_platform;
};

} // namespace Korvane::Client
