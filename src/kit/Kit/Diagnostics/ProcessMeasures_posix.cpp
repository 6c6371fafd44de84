/*
 * Reads the POSIX process figures. The start time comes from a launcher's monotonic timestamp or
 * from the kernel's stat line, the resident sizes from /proc/self/status, and the CPU time from
 * getrusage. MeasureProcess fills a ProcessMeasures from these readers and keeps -1 where a /proc
 * file or a status key is missing.
 */
#include "ProcessMeasures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/resource.h>
#include <unistd.h>

namespace Korvane::Kit {

namespace {

constexpr double NanosecondsPerMillisecond = 1e6;

long long Now(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Reads the whole of a small /proc file into `buffer`; returns its length, or -1.
ssize_t ReadProcFile(const char *path, char *buffer, size_t size)
{
    FILE *file = std::fopen(path, "re");
    if (!file) {
        return -1;
    }
    // One byte is held back for the terminator, so a file longer than size-1 is cut short instead
    // of overrunning the buffer.
    const size_t length = std::fread(buffer, 1, size - 1, file);
    std::fclose(file);
    buffer[length] = '\0';
    return static_cast<ssize_t>(length);
}

// A "Vm...:  <n> kB" figure of /proc/self/status, in KiB.
long StatusKib(const char *status, const char *key)
{
    const char *line = std::strstr(status, key);
    return line ? std::atol(line + std::strlen(key)) : -1;
}

} // namespace

double MillisecondsSinceProcessStart(const char **clock)
{
    if (const char *launch = std::getenv("KORVANE_PROBE_LAUNCH_NS")) {
        *clock = "launch";
        // The variable holds a CLOCK_MONOTONIC reading in nanoseconds, so its difference from a
        // fresh reading of the same clock, divided by 1e6, is milliseconds.
        return static_cast<double>(Now(CLOCK_MONOTONIC) - std::atoll(launch)) / NanosecondsPerMillisecond;
    }
    // Field 22 of /proc/self/stat: start time in clock ticks after boot. The command name (field 2)
    // may hold spaces, so count from its closing parenthesis.
    *clock = "procstat";
    char stat[1024];
    if (ReadProcFile("/proc/self/stat", stat, sizeof stat) < 0) {
        return -1;
    }
    const char *field = std::strrchr(stat, ')');
    // The parenthesis ends field 2, and each space found moves on one field: the 20 steps stop on
    // the space before field 22.
    for (int index = 2; field && index < 22; ++index) {
        field = std::strchr(field + 1, ' ');
    }
    if (!field) {
        return -1;
    }
    const double startNs = std::atof(field + 1) / static_cast<double>(sysconf(_SC_CLK_TCK)) * 1e9;
    // The tick count runs from boot, so it is compared with CLOCK_BOOTTIME. At 100 ticks per
    // second, 250 ticks is 2.5e9 ns after boot.
    return (static_cast<double>(Now(CLOCK_BOOTTIME)) - startNs) / NanosecondsPerMillisecond;
}

ProcessMeasures MeasureProcess()
{
    ProcessMeasures measures;
    measures.millisecondsSinceStart = MillisecondsSinceProcessStart(&measures.clock);
    char status[4096];
    if (ReadProcFile("/proc/self/status", status, sizeof status) < 0) {
        // An unreadable status file leaves an empty string, so both memory figures come out as -1.
        status[0] = '\0';
    }
    measures.peakResidentKib = StatusKib(status, "VmHWM:");
    measures.residentKib = StatusKib(status, "VmRSS:");
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    measures.cpuMilliseconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return measures;
}

void WriteProbeLine(const char *line, int length)
{
    if (length > 0 && write(STDOUT_FILENO, line, static_cast<size_t>(length)) < 0) {
        std::perror("korvane-probe");
    }
}

} // namespace Korvane::Kit
