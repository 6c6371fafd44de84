#pragma once

#include "Services/Update/UpdateSource.h"

#include <Kit/App/AppBuilder.h>

#include <QString>

#include <optional>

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

    // Makes the application download the update `source` names instead of simulating one; its
    // feed is read as the application is built (see App::UseDownload). Null goes back to the
    // simulated download.
    static void UseUpdateSource(std::optional<Services::Update::UpdateSource> source);

    static bool LoadDepenceDlls(const QString &baseDirectory);
    static bool LoadNativeDll(const QString &path);
    static void *LoadSystemLibrary(const QString &path);
};

} // namespace Korvane::Client
