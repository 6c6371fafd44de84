#pragma once

#include "Services/Update/UpdateSource.h"
#include "Services/Update/Version.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Korvane::Client {

// The program's command line, read before any window or application object exists, so that
// --help, --version and mistakes are answered without a display. Qt's own options (-platform,
// -style, -reverse, -qwindowgeometry …) are recognised and left for Qt, which takes them out of
// the arguments when the application object is made.
class CommandLine
{
public:
    // Exit code for a command line the program does not understand.
    static constexpr int UsageErrorExitCode = 2;

    struct Result
    {
        // Set when the program should stop at once, before any window: its exit code.
        std::optional<int> exitCode;
        // What to print on standard output (help, version) and standard error (a mistake).
        QString output;
        QString error;
        // The arguments that are not options, in order; the first may name the directory the
        // renderer's native libraries are loaded from (Windows).
        QStringList positionalArguments;
        // Set by --feed: a real download from that feed instead of the simulated one.
        std::optional<Services::Update::UpdateSource> update;
        // With --feed: the installed version the feed's is compared against, from
        // --current-version or else the configure-time one; empty when neither is given.
        std::optional<Services::Update::Version> currentVersion;
        // With --feed: --progress=json, one JSON object a line on standard output as it goes.
        bool jsonProgress = false;
        // With --feed: --no-window, the whole update without a window (see MachineMode).
        bool noWindow = false;
    };

    // `arguments` as the process got them, the program's path first.
    [[nodiscard]] static Result Parse(const QStringList &arguments);
};

} // namespace Korvane::Client
