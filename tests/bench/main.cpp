// In-process benchmarks of the real program (App, MainWindow, view model), offscreen with the
// software renderer. run-bench.sh runs this and puts its figures into the table.
#include "AllocationCounter.h"
#include "LiveApp.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace Korvane::Bench {
namespace {

constexpr int Completed = 3; // DownloadStatus::Completed

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

int Status(const LiveApp &app)
{
    return app.ViewModel() ? app.ViewModel()->property("Status").toInt() : -1;
}

// A whole simulated download with the real one-second timer: from the click on Start until the
// download has completed and the window has stopped drawing (the bar's last move, the toast's
// entrance). CPU time is the whole process's (user + system).
void WholeDownload(benchmark::State &state)
{
    for (auto _ : state) {
        const LiveApp app;
        QQuickItem *start = app.Find(u"StartButton"_s);
        if (!start || !app.ViewModel()) {
            state.SkipWithError("the window has no StartButton or no view model");
            return;
        }
        int frames = 0;
        QObject::connect(&app.Window(), &QQuickWindow::frameSwapped, &app.Window(), [&] { ++frames; });
        const double cpuBefore = ProcessCpuMs();
        QElapsedTimer wall;
        wall.start();
        app.Click(*start);
        if (!QTest::qWaitFor([&] { return Status(app) == Completed; }, 15'000)) {
            state.SkipWithError("the download did not complete within 15 s");
            return;
        }
        app.WaitUntilSettled(200, 6'000);
        const double wallMs = double(wall.nsecsElapsed()) / 1e6;
        const double cpuMs = ProcessCpuMs() - cpuBefore;
        state.SetIterationTime(wallMs / 1e3);
        state.counters["cpu_ms"] = cpuMs;
        state.counters["wall_ms"] = wallMs;
        state.counters["frames"] = frames;
    }
}
BENCHMARK(WholeDownload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace Korvane::Bench

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        qputenv("QT_QUICK_BACKEND", "software");
    }
    Korvane::Bench::VerifyAllocationCounter();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
