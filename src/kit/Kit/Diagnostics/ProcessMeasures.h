#pragma once

namespace Korvane::Kit {

// What the start-up probe reports of the running process, read from the operating system.
// Each figure is -1 where the system cannot tell.
struct ProcessMeasures {
    double millisecondsSinceStart = -1;
    // Where "start" was taken from: "launch" (KORVANE_PROBE_LAUNCH_NS, POSIX), "procstat" (the
    // kernel's start time, one clock tick of resolution) or "createtime" (Windows' creation time).
    const char *clock = "";
    double cpuMilliseconds = -1;
    long peakResidentKib = -1;
    long residentKib = -1;
};

// Milliseconds since the process started, and the clock of that start; cheap enough per frame.
double MillisecondsSinceProcessStart(const char **clock);

// All the figures at once.
ProcessMeasures MeasureProcess();

// Writes `length` bytes to standard output in one call, so that a reader never sees half a line.
void WriteProbeLine(const char *line, int length);

} // namespace Korvane::Kit
