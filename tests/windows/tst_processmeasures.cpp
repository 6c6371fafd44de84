// The start-up probe's figures as Windows gives them.
#include <Kit/Diagnostics/ProcessMeasures.h>

#include <TestMain.h>

#include <QElapsedTimer>

#include <cstring>

using Korvane::Kit::MeasureProcess;
using Korvane::Kit::ProcessMeasures;

class TestProcessMeasures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void figuresOfTheRunningProcess()
    {
        const ProcessMeasures before = MeasureProcess();
        // Some work, so that time and processor time must both move.
        QElapsedTimer timer;
        timer.start();
        // The volatile sink keeps the busy loop from being optimised away, so the 50 ms are spent
        // on the processor as well as on the clock.
        volatile double sink = 0;
        while (timer.elapsed() < 50) {
            sink = sink + 1;
        }
        const ProcessMeasures after = MeasureProcess();

        QCOMPARE(std::strcmp(after.clock, "createtime"), 0);
        // The first figure is taken just after start, so it must be above zero and below ten
        // minutes (600,000 ms).
        QVERIFY2(before.millisecondsSinceStart > 0 && before.millisecondsSinceStart < 600'000,
                 qPrintable(QString::number(before.millisecondsSinceStart)));
        // The loop ran at least 50 ms by QElapsedTimer; only 40 are required, leaving room for the
        // process clock to count differently.
        QVERIFY(after.millisecondsSinceStart >= before.millisecondsSinceStart + 40);
        QVERIFY(after.cpuMilliseconds > before.cpuMilliseconds);
        // 1024 KiB is one MiB; a running Qt test process holds more than that.
        QVERIFY(after.residentKib > 1024);
        QVERIFY(after.peakResidentKib >= after.residentKib);
    }
};

KORVANE_TEST_MAIN(TestProcessMeasures)
#include "tst_processmeasures.moc"
