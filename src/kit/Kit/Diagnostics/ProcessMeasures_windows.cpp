/*
 * Gives the Windows figures from the process's own times and memory counters. The start is the
 * creation time, compared with a precise system clock; the CPU time is kernel plus user time; and
 * the resident sizes are the working set's. A failed call leaves the -1 defaults.
 */
#include "ProcessMeasures.h"

#include <qt_windows.h>
#include <psapi.h>

namespace Korvane::Kit {

namespace {

// FILETIME counts 100 ns steps.
double Milliseconds(const FILETIME &time)
{
    ULARGE_INTEGER value;
    value.LowPart = time.dwLowDateTime;
    value.HighPart = time.dwHighDateTime;
    // QuadPart joins the two halves into one count of 100 ns steps, and dividing by 1e4 gives
    // milliseconds: 25'000 steps are 2.5 ms.
    return static_cast<double>(value.QuadPart) / 1e4;
}

} // namespace

double MillisecondsSinceProcessStart(const char **clock)
{
    *clock = "createtime";
    FILETIME creation, exit, kernel, user;
    if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        return -1;
    }
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    // Both are FILETIMEs on the same system clock, so their difference is the age of the process.
    return Milliseconds(now) - Milliseconds(creation);
}

ProcessMeasures MeasureProcess()
{
    ProcessMeasures measures;
    measures.millisecondsSinceStart = MillisecondsSinceProcessStart(&measures.clock);
    FILETIME creation, exit, kernel, user;
    if (GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
        measures.cpuMilliseconds = Milliseconds(kernel) + Milliseconds(user);
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        measures.peakResidentKib = static_cast<long>(counters.PeakWorkingSetSize / 1024);
        measures.residentKib = static_cast<long>(counters.WorkingSetSize / 1024);
    }
    return measures;
}

void WriteProbeLine(const char *line, int length)
{
    DWORD written = 0;
    if (length > 0) {
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    }
}

} // namespace Korvane::Kit
