#pragma once

#include <Kit/App/AppBuilder.h>

#include <QString>

namespace Korvane::Client {

// The process entry: preloads the renderer's native libraries on Windows, then runs the
// application under the desktop lifetime.
class Program
{
public:
    Program() = delete;

    // Returns the desktop lifetime's exit code.
    static int Main(int argc, char **argv);

    // The application's configuration, not yet started.
    [[nodiscard]] static Kit::AppBuilder BuildApp();

    static bool LoadDepenceDlls(const QString &baseDirectory);
    static bool LoadNativeDll(const QString &path);
    static void *LoadSystemLibrary(const QString &path);
};

} // namespace Korvane::Client
