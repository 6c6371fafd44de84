// In-process benchmarks of the real program (App, MainWindow, view model), offscreen with the
// software renderer. run-bench.sh runs this and puts its figures into the table.
#include "LiveApp.h"

#include <AllocationCounter.h>

#include <App.h>
#include <Program.h>
#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>
#include <Services/Update/DownloadWriter.h>
#include <Services/Update/Sha256.h>
#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateSource.h>
#include <ViewModels/MainViewViewModel.h>

#include <ManualTimer.h>

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <pthread.h>
#include <time.h>

// QtCore's hook table, which tools such as debuggers use to follow QObjects as they are made and
// destroyed: slot 1 holds the table's size, slots 3 and 4 a callback for each.
extern Q_CORE_EXPORT quintptr qtHookData[];

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <limits>
#include <vector>

using namespace Qt::StringLiterals;

namespace Korvane::Bench {
namespace {

using Client::App;
using Client::Models::DownloadStatistics;
using Client::Services::DownloadStatus;
using Client::Services::IDownloadService;
using Client::Services::MockDownloadService;
using Client::ViewModels::MainViewViewModel;
using Testing::AllocationCount;

double ThreadCpuMs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

// This process's SHA-256 rate (the program's own hash, on whatever instructions libcrypto chose),
// over 256 MiB in the writer's pieces.
void Sha256Rate(benchmark::State &state)
{
    using Client::Services::Update::Sha256;
    const QByteArray piece(Client::Services::Update::DownloadWriter::BufferBytes, '\0');
    constexpr int Pieces = 1024;
    for (auto _ : state) {
        Sha256 hash;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Pieces; ++i) {
            hash.AddData(piece);
        }
        benchmark::DoNotOptimize(hash.Result());
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["mib_per_s"] = double(piece.size()) * Pieces / 1024 / 1024 / seconds;
        state.counters["system_hash"] = hash.UsesSystemHash() ? 1 : 0;
    }
}

// The rate of a publisher's signature check as the download feeds it (libsodium's Ed25519ph, a
// SHA-512 of the file), over 256 MiB in the writer's pieces.
void SignatureRate(benchmark::State &state)
{
    QString error;
    const auto check = Client::Services::Update::SignatureCheck::Create(QByteArray(32, 'k'), error);
    if (!check) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    const QByteArray piece(Client::Services::Update::DownloadWriter::BufferBytes, '\0');
    constexpr int Pieces = 1024;
    for (auto _ : state) {
        check->Reset();
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Pieces; ++i) {
            check->AddData(piece);
        }
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["mib_per_s"] = double(piece.size()) * Pieces / 1024 / 1024 / seconds;
    }
}

double ProcessCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &time) { return double(time.tv_sec) * 1e3 + double(time.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

DownloadStatus Status(const LiveApp &app)
{
    auto *viewModel = qobject_cast<MainViewViewModel *>(app.ViewModel());
    return viewModel ? viewModel->Status() : DownloadStatus::NotStarted;
}

// Reports allocations per iteration, and per item when the benchmark sets items processed.
void ReportAllocations(benchmark::State &state, std::uint64_t allocations)
{
    state.counters["allocations"] = benchmark::Counter(double(allocations), benchmark::Counter::kAvgIterations);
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
        int ticks = 0;
        QObject::connect(&app.Window(), &QQuickWindow::frameSwapped, &app.Window(), [&] { ++frames; });
        const auto service = App::Services()->GetRequiredService<IDownloadService>();
        const Korvane::Kit::Subscription progress = service->ProgressChanged().Subscribe([&](auto *) { ++ticks; });
        const double cpuBefore = ProcessCpuMs();
        QElapsedTimer wall;
        wall.start();
        app.Click(*start);
        if (!QTest::qWaitFor([&] { return Status(app) == DownloadStatus::Completed; }, 15'000)) {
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
        // 4 or 5: the chunks are random.
        state.counters["ticks"] = ticks;
    }
}
// Three downloads, reported by their median: the CPU figure of one run moves with the machine.
BENCHMARK(WholeDownload)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(
    benchmark::kMillisecond);

// One tick of the simulated download in the real program, all bindings attached: the service's
// timer fires by hand (a manual clock stands in for time) and the tick runs through the record's
// setters, the view model and every binding of the window. Between ticks, untimed, the window
// draws the tick's result and its animations run out, as they would in the second between two
// real ticks. Only ticks that leave the download running are measured: the download is restarted,
// untimed, whenever the next tick could complete it.
void DownloadTick(benchmark::State &state)
{
    Korvane::Kit::ManualClock clock;
    const LiveApp app;
    const auto service = App::Services()->GetRequiredService<IDownloadService>();
    service->Start();
    Korvane::Kit::ManualTimer *timer = nullptr;
    for (Korvane::Kit::ManualTimer *candidate : clock.Timers()) {
        if (candidate->IsEnabled()) {
            timer = candidate;
        }
    }
    if (!timer || Status(app) != DownloadStatus::Downloading) {
        state.SkipWithError("the download service did not start a timer of the manual clock");
        return;
    }
    const DownloadStatistics &statistics = *service->Statistics();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (statistics.BytesReceived() + MockDownloadService::MaxChunk >= statistics.TotalBytesToReceive()) {
            service->Stop();
            service->Start();
        }
        app.WaitUntilSettled(30, 2'000);
        const std::uint64_t before = AllocationCount();
        state.ResumeTiming();

        timer->Fire();

        state.PauseTiming();
        allocations += AllocationCount() - before;
        state.ResumeTiming();
    }
    ReportAllocations(state, allocations);
}
BENCHMARK(DownloadTick)->Iterations(40)->Unit(benchmark::kMicrosecond);

// Raising a notification: one effective write through a DownloadStatistics setter, with a
// listener on the changing/changed notifications and on the property's Qt signal. Speed raises
// two notifications, BytesReceived four (with its megabyte view).
void StatisticsNotify(benchmark::State &state)
{
    const bool bytes = state.range(0) == 1;
    DownloadStatistics statistics;
    int heard = 0;
    QObject::connect(&statistics, &Korvane::Kit::ObservableObject::propertyChanging, &statistics, [&] { ++heard; });
    QObject::connect(&statistics, &Korvane::Kit::ObservableObject::propertyChanged, &statistics, [&] { ++heard; });
    QObject::connect(&statistics, &DownloadStatistics::SpeedChanged, &statistics, [&] { ++heard; });
    QObject::connect(&statistics, &DownloadStatistics::BytesReceivedChanged, &statistics, [&] { ++heard; });
    // The first notification fills the shared argument tables, once for the process.
    statistics.SetSpeed(1.0);
    statistics.SetBytesReceived(1);

    std::int64_t value = 0;
    const std::uint64_t before = AllocationCount();
    for (auto _ : state) {
        value ^= 1;
        if (bytes) {
            statistics.SetBytesReceived(2 + value);
        } else {
            statistics.SetSpeed(2.0 + double(value));
        }
    }
    ReportAllocations(state, AllocationCount() - before);
    state.counters["notifications"] =
        benchmark::Counter(double(heard - 6), benchmark::Counter::kAvgIterations);
}
BENCHMARK(StatisticsNotify)->ArgName("bytes")->Arg(0)->Arg(1);

// A line of /proc/self/status ("VmRSS", "VmHWM") in KiB, or -1.
qint64 ProcessStatusKib(QByteArrayView field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field) && line.size() > field.size() && line[field.size()] == ':') {
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// A real download in the real program, the feed named by KORVANE_BENCH_FEED, into
// KORVANE_BENCH_OUTPUT (bench.py serves the file from a local nginx): from the click on Start
// until Completed. Reports the throughput, the resident memory the download added (the peak
// during the download, VmHWM reset at the click, less the resident size at the click) and the
// gaps between the figures' updates. With KORVANE_BENCH_PUBLIC_KEY (base64), the feed and the file
// must carry that key's signatures.
void RealDownload(benchmark::State &state, const QString &feed, const QString &output)
{
    const QByteArray publicKey = QByteArray::fromBase64(qgetenv("KORVANE_BENCH_PUBLIC_KEY"));
    for (auto _ : state) {
        Client::Program::UseUpdateSource(Client::Services::Update::UpdateSource { feed, publicKey, output });
        const LiveApp app;
        Client::Program::UseUpdateSource(std::nullopt);
        QQuickItem *start = app.Find(u"StartButton"_s);
        if (!start || !app.ViewModel()) {
            state.SkipWithError("the window has no StartButton or no view model");
            return;
        }
        const auto service = App::Services()->GetRequiredService<IDownloadService>();
        // The feed is read in the window: Start applies once it has been.
        for (QElapsedTimer waited; !service->CanStart() && waited.elapsed() < 30'000;) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (!service->CanStart()) {
            state.SkipWithError(qPrintable(u"the feed was not read: "_s + service->Message()));
            return;
        }
        QElapsedTimer wall;
        std::vector<qint64> updates;
        const Korvane::Kit::Subscription progress
            = service->ProgressChanged().Subscribe([&](auto *) { updates.push_back(wall.elapsed()); });
        int frames = 0;
        QObject::connect(&app.Window(), &QQuickWindow::frameSwapped, &app.Window(), [&] { ++frames; });

        // Writing 5 to clear_refs resets the peak resident size to the present one.
        QFile clearRefs(u"/proc/self/clear_refs"_s);
        if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1) {
            state.SkipWithError("cannot reset the peak resident size");
            return;
        }
        clearRefs.close();
        const qint64 rssBefore = ProcessStatusKib("VmRSS");
        const double cpuBefore = ProcessCpuMs();
        const double windowCpuBefore = ThreadCpuMs();
        const auto stagesBefore = Client::Services::Update::DownloadWriter::Totals();
        // Clicks during the download: every 100 ms another thread queues one to the window's
        // thread, which clicks the logo (a real press and release through the scene); how long
        // it waited in the queue plus how long the click took is how long a user's click waits.
        // The window thread's CPU time over the same span says how much of the wait was its own
        // work, which the machine's load does not stretch.
        std::vector<double> clickMs;
        std::vector<double> clickCpuMs;
        QQuickItem *logo = app.Find(u"Logo"_s);
        std::atomic<bool> clicking = logo != nullptr;
        clockid_t windowClock {};
        pthread_getcpuclockid(pthread_self(), &windowClock);
        std::thread clicker([&] {
            while (clicking) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const auto queued = std::chrono::steady_clock::now();
                timespec cpu {};
                clock_gettime(windowClock, &cpu);
                const double queuedCpuMs = double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
                QMetaObject::invokeMethod(
                    &app.Window(),
                    [&, queued, queuedCpuMs] {
                        if (!clicking) {
                            return;
                        }
                        app.Click(*logo);
                        clickMs.push_back(
                            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - queued)
                                .count());
                        clickCpuMs.push_back(ThreadCpuMs() - queuedCpuMs);
                    },
                    Qt::QueuedConnection);
            }
        });
        // The program's own event loop, as in a real run: QTest::qWaitFor would sleep 10 ms
        // between its rounds, and the download would wait for them.
        QEventLoop loop;
        const Korvane::Kit::Subscription ended = service->StatusChanged().Subscribe([&](DownloadStatus status) {
            if (status == DownloadStatus::Completed || status == DownloadStatus::Failed) {
                loop.quit();
            }
        });
        QTimer::singleShot(std::chrono::minutes(10), &loop, &QEventLoop::quit);
        wall.start();
        app.Click(*start);
        if (Status(app) != DownloadStatus::Completed && Status(app) != DownloadStatus::Failed) {
            loop.exec();
        }
        if (Status(app) != DownloadStatus::Completed) {
            state.SkipWithError(qPrintable(u"the download did not complete: "_s + service->Message()));
            return;
        }
        const double seconds = double(wall.nsecsElapsed()) / 1e9;
        const double cpuMs = ProcessCpuMs() - cpuBefore;
        const double windowCpuMs = ThreadCpuMs() - windowCpuBefore;
        const auto stages = Client::Services::Update::DownloadWriter::Totals();
        clicking = false;
        clicker.join();
        QCoreApplication::processEvents();
        std::sort(clickMs.begin(), clickMs.end());
        std::sort(clickCpuMs.begin(), clickCpuMs.end());
        const auto rate = [](qint64 bytes, qint64 nanoseconds) {
            return nanoseconds > 0 ? double(bytes) / 1024 / 1024 / (double(nanoseconds) / 1e9) : 0.0;
        };
        const double bytes = double(service->Statistics()->BytesReceived());
        // The gaps between the figures' updates, from the one Start makes at once to the last
        // tick (the one Completed makes comes whenever the download ends). A fast download may
        // see a single tick.
        qint64 largestGap = 0;
        qint64 smallestGap = std::numeric_limits<qint64>::max();
        for (size_t i = 1; i + 1 < updates.size(); ++i) {
            largestGap = std::max(largestGap, updates[i] - updates[i - 1]);
            smallestGap = std::min(smallestGap, updates[i] - updates[i - 1]);
        }
        state.SetIterationTime(seconds);
        state.counters["bytes"] = bytes;
        state.counters["mib_per_s"] = bytes / 1024 / 1024 / seconds;
        state.counters["cpu_ms"] = cpuMs;
        state.counters["rss_growth_kib"] = double(ProcessStatusKib("VmHWM") - rssBefore);
        state.counters["updates"] = double(updates.size());
        state.counters["largest_gap_ms"] = double(largestGap);
        state.counters["smallest_gap_ms"] = updates.size() > 2 ? double(smallestGap) : 0.0;
        state.counters["frames"] = frames;
        state.counters["window_cpu_ms"] = windowCpuMs;
        state.counters["write_mib_per_s"] = rate(stages.writtenBytes - stagesBefore.writtenBytes,
            stages.writeNanoseconds - stagesBefore.writeNanoseconds);
        state.counters["read_back_mib_per_s"] = rate(stages.readBackBytes - stagesBefore.readBackBytes,
            stages.readNanoseconds - stagesBefore.readNanoseconds);
        state.counters["hash_mib_per_s"] = rate(stages.hashedBytes - stagesBefore.hashedBytes,
            stages.hashNanoseconds - stagesBefore.hashNanoseconds);
        state.counters["sign_mib_per_s"] = rate(stages.signedBytes - stagesBefore.signedBytes,
            stages.signNanoseconds - stagesBefore.signNanoseconds);
        state.counters["clicks"] = double(clickMs.size());
        state.counters["click_max_ms"] = clickMs.empty() ? 0.0 : clickMs.back();
        state.counters["click_median_ms"] = clickMs.empty() ? 0.0 : clickMs[clickMs.size() / 2];
        state.counters["click_cpu_max_ms"] = clickCpuMs.empty() ? 0.0 : clickCpuMs.back();
    }
}

// Live QObjects, counted through QtCore's hooks from before the application object exists.
std::atomic<long> s_liveObjects = 0;
bool s_soakGrew = false;

void InstallObjectCounter()
{
    constexpr int SizeSlot = 1, AddSlot = 3, RemoveSlot = 4;
    if (qtHookData[SizeSlot] <= RemoveSlot) {
        std::fprintf(stderr, "korvane-bench: QtCore has no object hooks\n");
        std::abort();
    }
    using Callback = void (*)(QObject *);
    const Callback add = [](QObject *) { ++s_liveObjects; };
    const Callback remove = [](QObject *) { --s_liveObjects; };
    qtHookData[AddSlot] = reinterpret_cast<quintptr>(add);
    qtHookData[RemoveSlot] = reinterpret_cast<quintptr>(remove);
}

// A soak: complete download cycles in the real window, one after another, each begun by a click on
// Restart and run to completion on a manual clock (ticks are instant; the window draws between
// cycles). Memory is read before the first cycle, after 1,000 and after the last (10,000, or
// KORVANE_SOAK_CYCLES), each time once the toasts have expired and the window has settled: peak
// and current resident memory, and live QObjects. The first cycles make what the window makes
// only when first needed (the toast's parts, transitions); from 1,000 cycles on the figures must
// stay flat: fewer than one more QObject per 100 cycles (a leak of one a cycle would add
// thousands; a dozen come and go with what is in flight when the figures are read), and at most
// 2 MiB more peak memory.
void Soak(benchmark::State &state)
{
    const int cycles = qEnvironmentVariableIsSet("KORVANE_SOAK_CYCLES")
        ? qEnvironmentVariableIntValue("KORVANE_SOAK_CYCLES")
        : 10'000;
    Korvane::Kit::ManualClock clock;
    const LiveApp app;
    QQuickItem *restart = app.Find(u"RestartButton"_s);
    if (!restart) {
        state.SkipWithError("the window has no Restart button");
        return;
    }
    struct Sample
    {
        int cycle;
        double peakMib, rssMib;
        long objects;
    };
    QList<Sample> samples;
    const auto sample = [&](int cycle) {
        clock.Advance(Korvane::Kit::TimeSpan::FromSeconds(60));
        app.WaitUntilSettled(200, 5'000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        samples.append({ cycle, double(ProcessStatusKib("VmHWM")) / 1024, double(ProcessStatusKib("VmRSS")) / 1024, s_liveObjects.load() });
    };
    for (auto _ : state) {
        sample(0);
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            app.Click(*restart);
            for (int tick = 0; tick < 10 && Status(app) != DownloadStatus::Completed; ++tick) {
                clock.Advance(Korvane::Kit::TimeSpan::FromSeconds(1));
            }
            if (Status(app) != DownloadStatus::Completed) {
                state.SkipWithError("a download cycle did not complete");
                return;
            }
            QCoreApplication::processEvents();
            if (cycle == 1'000 || cycle == cycles) {
                sample(cycle);
            }
        }
    }
    for (const Sample &at : samples) {
        const auto key = [&at](const char *figure) {
            char text[64];
            std::snprintf(text, sizeof text, "%s_%d", figure, at.cycle);
            return std::string(text);
        };
        state.counters[key("peak_rss_mib")] = at.peakMib;
        state.counters[key("rss_mib")] = at.rssMib;
        state.counters[key("qobjects")] = double(at.objects);
        std::fprintf(stderr, "soak: after %5d cycles: peak RSS %.1f MiB, RSS %.1f MiB, %ld live QObjects\n",
            at.cycle, at.peakMib, at.rssMib, at.objects);
    }
    state.counters["cycles"] = cycles;
    // The figures stay in the report either way; growth fails the run (korvane-bench exits with 1).
    if (samples.size() == 3
        && (samples[2].objects - samples[1].objects >= std::max(1, (cycles - 1'000) / 100)
            || samples[2].peakMib > samples[1].peakMib + 2)) {
        s_soakGrew = true;
        std::fprintf(stderr, "soak: memory grew from 1,000 cycles on\n");
    }
}
BENCHMARK(Soak)->Iterations(1)->Unit(benchmark::kSecond);

bool SoakGrew()
{
    return s_soakGrew;
}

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
    Korvane::Testing::VerifyAllocationCounter();
    Korvane::Bench::InstallObjectCounter();
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The real download runs only when bench.py serves a file for it.
    const QString feed = qEnvironmentVariable("KORVANE_BENCH_FEED");
    const QString output = qEnvironmentVariable("KORVANE_BENCH_OUTPUT");
    if (!feed.isEmpty() && !output.isEmpty()) {
        // A server of bench.py's own over https, signed by its own authority.
        if (const QString authority = qEnvironmentVariable("KORVANE_BENCH_CA"); !authority.isEmpty()) {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            configuration.addCaCertificates(authority);
            QSslConfiguration::setDefaultConfiguration(configuration);
        }
        benchmark::RegisterBenchmark("RealDownload", Korvane::Bench::RealDownload, feed, output)
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("Sha256Rate", Korvane::Bench::Sha256Rate)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SignatureRate", Korvane::Bench::SignatureRate)
        ->Iterations(3)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return Korvane::Bench::SoakGrew() ? 1 : 0;
}
