#pragma once

#include "CommandLine.h"

namespace Korvane::Client {

// --no-window: the update without a window, for scripts and CI. Reads the feed, compares its
// version with the current one, downloads and verifies the file, reporting as it goes (see
// Services::DownloadReporter), and returns the exit code: completed, up to date, failed, or
// cancelled by SIGINT, SIGTERM or SIGHUP (the partial file is then kept for the next run).
class MachineMode
{
public:
    MachineMode() = delete;

    // `commandLine` as CommandLine::Parse read it, with --feed and --no-window.
    [[nodiscard]] static int Run(int &argc, char **argv, const CommandLine::Result &commandLine);
};

} // namespace Korvane::Client
