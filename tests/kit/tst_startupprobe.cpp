/*
 * Tests StartupProbe, which writes "korvane-probe" lines to standard output about a watched
 * window's frames, as steered by environment variables. ProbeLines sets those variables, shows a
 * small QQuickWindow, and keeps requesting frames until the wanted count has been swapped. It then
 * reads the probe's output back through CapturedStdout, which redirects file descriptor 1 into a
 * non-blocking pipe while it lives. The cases check silence unless asked, the first-frame line's
 * format and plausible timings, timing from a launcher's stamp, and the per-frame counter.
 */
#include <Kit/Diagnostics/StartupProbe.h>

#include <TestMain.h>

#include <QElapsedTimer>
#include <QQuickWindow>
#include <QRegularExpression>

#include <ctime>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Sends standard output into a pipe while it lives, so the probe's lines can be read back.
class CapturedStdout
{
public:
    CapturedStdout()
    {
        // Flushes stdio's buffer first so text written before the redirect goes to the real
        // stdout, not into the pipe.
        std::fflush(stdout);
        // Non-blocking, so Lines can drain the pipe and stop when it is empty instead of waiting
        // for more.
        if (pipe2(m_pipe, O_NONBLOCK) != 0) {
            qFatal("pipe2 failed");
        }
        // A duplicate of the original stdout, kept so the destructor can put it back.
        m_saved = dup(STDOUT_FILENO);
        dup2(m_pipe[1], STDOUT_FILENO);
    }
    ~CapturedStdout()
    {
        // Restores stdout before closing the pipe ends, so nothing written afterwards goes to a
        // closed descriptor.
        dup2(m_saved, STDOUT_FILENO);
        close(m_saved);
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
    CapturedStdout(const CapturedStdout &) = delete;
    CapturedStdout &operator=(const CapturedStdout &) = delete;

    [[nodiscard]] QStringList Lines() const
    {
        QByteArray text;
        char buffer[4096];
        // The write end stays open (as fd 1 and m_pipe[1]), so read never returns 0 here; the loop
        // ends on -1 once the non-blocking pipe holds nothing more.
        for (ssize_t n; (n = read(m_pipe[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, n);
        }
        // Empty pieces are dropped, so no output at all gives an empty list.
        return QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};

long long MonotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole nanoseconds on the monotonic clock, the form KORVANE_PROBE_LAUNCH_NS is given in
    // below; for example, 2 s and 500 ns give 2000000500.
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// Shows a watched window under the given probe variables and returns what the probe wrote once
// the window has presented `frames` frames.
QStringList ProbeLines(const QByteArray &firstFrame, const QByteArray &everyFrame, int frames)
{
    qputenv("KORVANE_PROBE_FIRST_FRAME", firstFrame);
    qputenv("KORVANE_PROBE_FRAMES", everyFrame);
    QQuickWindow window;
    window.resize(64, 48);
    int swapped = 0;
    // Each swap asks for another frame until `frames` have been presented; the counter also ends
    // the wait below.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] {
        if (++swapped < frames) {
            window.update();
        }
    });
    // Capture starts before Watch and show, so every line the probe writes lands in the pipe.
    CapturedStdout captured;
    Korvane::Kit::StartupProbe::Watch(&window);
    window.show();
    // qFatal rather than a test failure, since this helper returns a list and cannot use QVERIFY.
    if (!QTest::qWaitFor([&] { return swapped >= frames; })) {
        qFatal("the window presented %d of %d frames", swapped, frames);
    }
    qunsetenv("KORVANE_PROBE_FIRST_FRAME");
    qunsetenv("KORVANE_PROBE_FRAMES");
    return captured.Lines();
}

} // namespace

class TestStartupProbe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { m_sinceTestStart.start(); }

    void writesNothingUnlessAsked()
    {
        // Both empty and "0" values must leave the probe silent over two frames.
        QCOMPARE(ProbeLines("", "", 2), QStringList{});
        QCOMPARE(ProbeLines("0", "0", 2), QStringList{});
    }

    void reportsTheFirstFrameOnce()
    {
        // With no launch stamp, the probe reports clock=procstat and times from the process's
        // start.
        qunsetenv("KORVANE_PROBE_LAUNCH_NS");
        const QStringList lines = ProbeLines("1", "", 3);
        QCOMPARE(lines.size(), 1);
        static const QRegularExpression format(
            u"^korvane-probe first-frame ms=([0-9.]+) cpu_ms=([0-9.]+) peak_rss_kib=([0-9]+) rss_kib=([0-9]+) "
              "clock=procstat api=software$"_s);
        const auto match = format.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        // The kernel's start time has a resolution of one clock tick.
        const double milliseconds = match.captured(1).toDouble();
        const double tickMs = 1000.0 / double(sysconf(_SC_CLK_TCK));
        // Process start comes before initTestCase, so the reported time is at least the elapsed
        // time since then, less one tick; at 100 ticks a second that slack is 10 ms.
        QVERIFY2(milliseconds >= double(m_sinceTestStart.elapsed()) - tickMs, qPrintable(lines.first()));
        QVERIFY2(milliseconds < 60'000, qPrintable(lines.first()));
        // CPU time must be positive and at most eight times the wall time reported.
        QVERIFY2(match.captured(2).toDouble() > 0 && match.captured(2).toDouble() <= milliseconds * 8,
                 qPrintable(lines.first()));
        const long peak = match.captured(3).toLong();
        const long resident = match.captured(4).toLong();
        // Resident size is over 1024 KiB, and the peak is never below the current size.
        QVERIFY(resident > 1024);
        QVERIFY(peak >= resident);
    }

    void measuresFromTheLaunchersStamp()
    {
        // Stamped five seconds in the past, so the reported time must be at least 5000 ms; `spent`
        // is taken after the probe wrote, so it bounds the report from above.
        const long long launched = MonotonicNs() - 5'000'000'000LL;
        qputenv("KORVANE_PROBE_LAUNCH_NS", QByteArray::number(launched));
        const QStringList lines = ProbeLines("1", "", 1);
        const double spent = double(MonotonicNs() - launched) / 1e6;
        qunsetenv("KORVANE_PROBE_LAUNCH_NS");

        QCOMPARE(lines.size(), 1);
        static const QRegularExpression format(u"ms=([0-9.]+) .* clock=launch api=software$"_s);
        const auto match = format.match(lines.first());
        QVERIFY2(match.hasMatch(), qPrintable(lines.first()));
        QVERIFY2(match.captured(1).toDouble() >= 5000 && match.captured(1).toDouble() <= spent,
                 qPrintable(lines.first()));
    }

    void countsEveryFrameAndKeepsRunning()
    {
        const QStringList lines = ProbeLines("1", "1", 3);
        // With both variables set and three frames there are four lines; the first frame's counter
        // line comes before the first-frame report.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(u"korvane-probe frame n=1 ms="_s));
        QVERIFY(lines[1].startsWith(u"korvane-probe first-frame ms="_s));
        QVERIFY(lines[2].startsWith(u"korvane-probe frame n=2 ms="_s));
        QVERIFY(lines[3].startsWith(u"korvane-probe frame n=3 ms="_s));
    }

private:
    QElapsedTimer m_sinceTestStart;
};

KORVANE_TEST_MAIN(TestStartupProbe)
#include "tst_startupprobe.moc"
