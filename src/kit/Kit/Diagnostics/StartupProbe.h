#pragma once

class QQuickWindow;

namespace Korvane::Kit {

// Start-up measurement for the benchmarks (tests/bench). Inert unless one of these is set:
//
//   KORVANE_PROBE_FIRST_FRAME=1  on the first frame the window presents, writes one line
//                                  "korvane-probe first-frame ms=<since process start> cpu_ms=<user+system>
//                                   peak_rss_kib=<n> rss_kib=<n> clock=<src> api=<graphics API>"
//                                to standard output and quits the application (unless the next
//                                variable is set too).
//   KORVANE_PROBE_FRAMES=1       writes "korvane-probe frame n=<count> ms=<since process start>" for
//                                every frame the window presents, and keeps running.
//
// "Process start" is KORVANE_PROBE_LAUNCH_NS, the launcher's CLOCK_MONOTONIC reading taken just
// before it started the process (clock=launch), or else the kernel's start time of the process,
// which has a resolution of one clock tick (clock=procstat); on Windows it is the process's
// creation time (clock=createtime), and the resident sizes are the working set's. The figures come
// from ProcessMeasures, whose source is chosen per platform.
class StartupProbe
{
public:
    // Watches `window`, the first window the program shows; call before showing it.
    static void Watch(QQuickWindow *window);
};

} // namespace Korvane::Kit
