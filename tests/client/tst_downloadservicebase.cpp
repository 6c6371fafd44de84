#include <Models/DownloadStatistics.h>
#include <Services/DownloadServiceBase.h>

#include <TestMain.h>

#include <limits>

using Korvane::Client::Services::DownloadServiceBase;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Kit::TimeSpan;

namespace {
// The figures' arithmetic on its own, through a service that does nothing else.
class Figures final : public DownloadServiceBase
{
public:
    explicit Figures(qint64 total) { DownloadServiceBase::Figures().SetTotalBytesToReceive(total); }
    void Start() override { }
    void Pause() override { }
    void Stop() override { }
    using DownloadServiceBase::SetFigures;
};

constexpr qint64 MiB = 1024 * 1024;
} // namespace

class TestDownloadServiceBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The time left as every service shows it: from the bytes left and the speed, truncated to
    // whole ticks; none to tell without a speed or beyond what a time span holds, where the last
    // one stays; zero once every byte is there, whatever the speed.
    void timeLeft_data()
    {
        QTest::addColumn<qint64>("total");
        QTest::addColumn<qint64>("received");
        QTest::addColumn<double>("bytesPerSecond");
        QTest::addColumn<qint64>("ticks"); // -1: the last time left (1 s) stays

        QTest::newRow("2,500,000 of 10 MiB, at 2,500,000 B/s")
            << 10 * MiB << qint64(2'500'000) << 2'500'000.0 << qint64(31'943'039);
        QTest::newRow("1 byte left at 3 B/s") << qint64(10) << qint64(9) << 3.0 << qint64(3'333'333);
        QTest::newRow("no speed") << 10 * MiB << MiB << 0.0 << qint64(-1);
        QTest::newRow("longer than a time span holds")
            << std::numeric_limits<qint64>::max() << qint64(0) << 0.5 << qint64(-1);
        QTest::newRow("not a number") << 10 * MiB << MiB << std::numeric_limits<double>::quiet_NaN() << qint64(-1);
        QTest::newRow("every byte there") << 10 * MiB << 10 * MiB << 2.0 * MiB << qint64(0);
        QTest::newRow("every byte there, no speed") << 10 * MiB << 10 * MiB << 0.0 << qint64(0);
    }

    void timeLeft()
    {
        QFETCH(qint64, total);
        QFETCH(qint64, received);
        QFETCH(double, bytesPerSecond);
        QFETCH(qint64, ticks);

        Figures figures(total);
        figures.SetFigures(1, 1.0);
        figures.Statistics()->SetRemaining(TimeSpan::FromSeconds(1));
        figures.SetFigures(received, bytesPerSecond);
        const auto &record = *figures.Statistics();
        QCOMPARE(record.BytesReceived(), received);
        QCOMPARE(record.ProgressPercentage(), double(received) / double(total) * 100);
        QCOMPARE(record.Remaining().Ticks(), ticks < 0 ? TimeSpan::FromSeconds(1).Ticks() : ticks);
    }
};

KORVANE_TEST_MAIN(TestDownloadServiceBase)
#include "tst_downloadservicebase.moc"
