/*
 * Hooks a window's frameSwapped signal to print probe lines when the environment asks for them.
 * Each swap bumps a shared atomic counter. The first swap can report the full process measures and
 * the graphics API, and every swap can report its count and the elapsed time. Each line is
 * formatted into a stack buffer and written in one call.
 */
#include "StartupProbe.h"

#include "ProcessMeasures.h"

#include <QCoreApplication>
#include <QQuickWindow>

#include <atomic>
#include <cstdio>
#include <memory>

namespace Korvane::Kit {

namespace {

// The graphics API the window draws with, as one word.
const char *GraphicsApiName(QQuickWindow *window)
{
    const QSGRendererInterface *renderer = window->rendererInterface();
    // A window that has no renderer interface yet reports as unknown.
    switch (renderer ? renderer->graphicsApi() : QSGRendererInterface::Unknown) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenVG:
        return "openvg";
    case QSGRendererInterface::OpenGL:
        return "opengl";
    case QSGRendererInterface::Direct3D11:
        return "d3d11";
    case QSGRendererInterface::Vulkan:
        return "vulkan";
    case QSGRendererInterface::Metal:
        return "metal";
    case QSGRendererInterface::Null:
        return "null";
    case QSGRendererInterface::Unknown:
        break;
    }
    return "unknown";
}

void ReportFirstFrame(const char *api)
{
    const ProcessMeasures measures = MeasureProcess();
    char line[256];
    const int length = std::snprintf(
        line, sizeof line,
        "korvane-probe first-frame ms=%.3f cpu_ms=%.3f peak_rss_kib=%ld rss_kib=%ld clock=%s api=%s\n",
        measures.millisecondsSinceStart, measures.cpuMilliseconds, measures.peakResidentKib, measures.residentKib,
        measures.clock, api);
    // snprintf returns the length it formatted; a negative result from a formatting error is
    // dropped by WriteProbeLine's length check.
    WriteProbeLine(line, length);
}

void ReportFrame(int count)
{
    const char *clock = "";
    const double milliseconds = MillisecondsSinceProcessStart(&clock);
    char line[128];
    const int length = std::snprintf(line, sizeof line, "korvane-probe frame n=%d ms=%.3f\n", count, milliseconds);
    WriteProbeLine(line, length);
}

} // namespace

void StartupProbe::Watch(QQuickWindow *window)
{
    // qEnvironmentVariableIntValue gives 0 for an unset or non-numeric variable, so only a nonzero
    // number turns a probe on.
    const bool firstFrame = qEnvironmentVariableIntValue("KORVANE_PROBE_FIRST_FRAME") != 0;
    const bool everyFrame = qEnvironmentVariableIntValue("KORVANE_PROBE_FRAMES") != 0;
    if (!window || (!firstFrame && !everyFrame)) {
        return;
    }
    // frameSwapped comes from the render thread when the scene graph renders on one.
    auto frames = std::make_shared<std::atomic<int>>(0);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [window, frames, firstFrame, everyFrame] {
            const int count = ++*frames;
            if (everyFrame) {
                ReportFrame(count);
            }
            if (firstFrame && count == 1) {
                ReportFirstFrame(GraphicsApiName(window));
                if (!everyFrame) {
                    // Queued, so quit runs on the application's thread after the emitting thread
                    // has left this slot.
                    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
                }
            }
        },
        Qt::DirectConnection);
}

} // namespace Korvane::Kit
