#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>

#include <Kit/Timing/ManualTimer.h>

#include <TestMain.h>

#include <bit>

using namespace Qt::StringLiterals;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::MockDownloadService;
using Korvane::Kit::TimeSpan;

namespace {
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 Total = 10 * MiB;

// Hands out the chunks it was given, then the smallest allowed; remembers the ranges asked for.
class ScriptedRandom final : public Korvane::Kit::IRandom
{
public:
    explicit ScriptedRandom(QList<qint64> &chunks, QList<std::pair<qint64, qint64>> &ranges)
        : m_chunks(chunks)
        , m_ranges(ranges)
    {
    }
    qint64 Next(qint64 minInclusive, qint64 maxExclusive) override
    {
        m_ranges.append({minInclusive, maxExclusive});
        return m_chunks.isEmpty() ? minInclusive : m_chunks.takeFirst();
    }

private:
    QList<qint64> &m_chunks;
    QList<std::pair<qint64, qint64>> &m_ranges;
};

QString Name(DownloadStatus status)
{
    return QString::fromLatin1(QMetaEnum::fromType<DownloadStatus>().valueToKey(int(status)));
}

// A service on a hand-ticked timer and scripted chunks, with a log of the events it raises.
struct Harness {
    QList<qint64> chunks;
    QList<std::pair<qint64, qint64>> ranges;
    Korvane::Kit::ManualTimer *timer;
    std::unique_ptr<MockDownloadService> service;
    QStringList events;
    std::vector<Korvane::Kit::Subscription> subscriptions;

    Harness()
    {
        auto manual = std::make_unique<Korvane::Kit::ManualTimer>();
        timer = manual.get();
        service = std::make_unique<MockDownloadService>(std::move(manual), std::make_unique<ScriptedRandom>(chunks, ranges));
        subscriptions.push_back(service->ProgressChanged().Subscribe([this](DownloadStatistics *record) {
            QVERIFY(record == service->Statistics());
            events << u"ProgressChanged"_s;
        }));
        subscriptions.push_back(service->StatusChanged().Subscribe(
            [this](DownloadStatus status) { events << u"StatusChanged "_s + Name(status); }));
        subscriptions.push_back(service->DownloadCompleted().Subscribe([this] { events << u"DownloadCompleted"_s; }));
    }

    DownloadStatistics &Figures() const { return *service->Statistics(); }

    void Run(const QString &step)
    {
        if (step == u"Start"_s) {
            service->Start();
        } else if (step == u"Pause"_s) {
            service->Pause();
        } else if (step == u"Stop"_s) {
            service->Stop();
        } else if (step == u"Tick"_s) {
            timer->Fire();
        } else {
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
};

// Exact, bit for bit (QCOMPARE on doubles is fuzzy).
bool Same(double a, double b)
{
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}
} // namespace

class TestMockDownloadService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aFreshServiceHasNotStarted()
    {
        Harness h;
        QCOMPARE(h.service->Status(), DownloadStatus::NotStarted);
        QCOMPARE(h.Figures().Version(), QVariant(u"11.2.6"_s));
        QCOMPARE(h.Figures().TotalBytesToReceive(), Total);
        QCOMPARE(h.Figures().TotalBytesToReceiveInMB(), 10.0);
        QCOMPARE(h.Figures().BytesReceived(), 0);
        QCOMPARE(h.Figures().Speed(), 0.0);
        QCOMPARE(h.Figures().ProgressPercentage(), 0.0);
        QCOMPARE(h.Figures().Remaining(), TimeSpan::Zero());
        QCOMPARE(h.timer->Interval(), TimeSpan::FromSeconds(1));
        QVERIFY(!h.timer->IsEnabled());
        QVERIFY(h.events.isEmpty());
    }

    void transitions_data()
    {
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QList<qint64>>("chunks");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<DownloadStatus>("next");

        const QStringList downloading{u"Start"_s};
        const QStringList paused{u"Start"_s, u"Tick"_s, u"Pause"_s};
        const QStringList completed{u"Start"_s, u"Tick"_s, u"Tick"_s, u"Tick"_s, u"Tick"_s};
        const QList<qint64> big(4, 0x2FFFFF);
        const QString statusDownloading = u"StatusChanged Downloading"_s;
        const QString statusPaused = u"StatusChanged Paused"_s;
        const QString statusNotStarted = u"StatusChanged NotStarted"_s;
        const QString progress = u"ProgressChanged"_s;
        const QStringList completion{progress, u"StatusChanged Completed"_s, u"DownloadCompleted"_s};
        using enum DownloadStatus;

        QTest::newRow("NotStarted Start") << QStringList() << QList<qint64>() << u"Start"_s
                                          << QStringList{statusDownloading} << Downloading;
        QTest::newRow("NotStarted Pause") << QStringList() << QList<qint64>() << u"Pause"_s << QStringList() << NotStarted;
        QTest::newRow("NotStarted Stop") << QStringList() << QList<qint64>() << u"Stop"_s << QStringList{progress}
                                         << NotStarted;
        QTest::newRow("Downloading Start pauses") << downloading << QList<qint64>() << u"Start"_s
                                                  << QStringList{statusPaused, progress} << Paused;
        QTest::newRow("Downloading Pause") << downloading << QList<qint64>() << u"Pause"_s
                                           << QStringList{statusPaused, progress} << Paused;
        QTest::newRow("Downloading Stop") << downloading << QList<qint64>() << u"Stop"_s
                                          << QStringList{statusNotStarted, progress} << NotStarted;
        QTest::newRow("Downloading tick ahead") << downloading << QList<qint64>{0x200000} << u"Tick"_s
                                                << QStringList{progress} << Downloading;
        QTest::newRow("Downloading tick reaching the total")
            << QStringList{u"Start"_s, u"Tick"_s, u"Tick"_s, u"Tick"_s, u"Tick"_s} << QList<qint64>(5, 0x200000)
            << u"Tick"_s << completion << Completed;
        QTest::newRow("Downloading tick passing the total") << QStringList{u"Start"_s, u"Tick"_s, u"Tick"_s, u"Tick"_s}
                                                            << big << u"Tick"_s << completion << Completed;
        QTest::newRow("Paused Start resumes") << paused << QList<qint64>() << u"Start"_s
                                              << QStringList{statusDownloading} << Downloading;
        QTest::newRow("Paused Pause") << paused << QList<qint64>() << u"Pause"_s << QStringList() << Paused;
        QTest::newRow("Paused Stop") << paused << QList<qint64>() << u"Stop"_s
                                     << QStringList{statusNotStarted, progress} << NotStarted;
        QTest::newRow("Completed Start") << completed << big << u"Start"_s << QStringList{statusDownloading}
                                         << Downloading;
        QTest::newRow("Completed Pause") << completed << big << u"Pause"_s << QStringList() << Completed;
        QTest::newRow("Completed Stop") << completed << big << u"Stop"_s << QStringList{statusNotStarted, progress}
                                        << NotStarted;
        QTest::newRow("Completed Start, tick") << (completed + QStringList{u"Start"_s}) << big << u"Tick"_s
                                               << completion << Completed;
    }

    void transitions()
    {
        QFETCH(QStringList, setup);
        QFETCH(QList<qint64>, chunks);
        QFETCH(QString, trigger);
        QFETCH(QStringList, events);
        QFETCH(DownloadStatus, next);

        Harness h;
        h.chunks = chunks;
        for (const QString &step : setup) {
            h.Run(step);
        }
        h.events.clear();
        h.Run(trigger);
        QCOMPARE(h.events, events);
        QCOMPARE(h.service->Status(), next);
        // The timer runs exactly while downloading.
        QCOMPARE(h.timer->IsEnabled(), next == DownloadStatus::Downloading);
        for (const auto &[min, max] : h.ranges) {
            QCOMPARE(min, 0x200000);
            QCOMPARE(max, 0x300000);
        }
    }

    void stopResetsTheFiguresButNotVersionAndTotal()
    {
        Harness h;
        h.chunks = {0x280000};
        h.service->Start();
        h.timer->Fire();
        QVERIFY(h.Figures().BytesReceived() > 0);
        h.service->Stop();
        QCOMPARE(h.Figures().BytesReceived(), 0);
        QCOMPARE(h.Figures().ProgressPercentage(), 0.0);
        QCOMPARE(h.Figures().Speed(), 0.0);
        QCOMPARE(h.Figures().Remaining(), TimeSpan::Zero());
        QCOMPARE(h.Figures().Version(), QVariant(u"11.2.6"_s));
        QCOMPARE(h.Figures().TotalBytesToReceive(), Total);
    }

    void oneTickFromZeroGivesTheWorkedExampleToTheBit()
    {
        Harness h;
        h.chunks = {2'500'000};
        h.service->Start();
        QStringList order;
        connect(h.service->Statistics(), &Korvane::Kit::ObservableObject::propertyChanged, this,
            [&](auto *, const Korvane::Kit::PropertyChangedEventArgs &e) { order << e.PropertyName(); });
        const auto progress = h.service->ProgressChanged().Subscribe([&](auto *) { order << u"ProgressChanged"_s; });
        h.timer->Fire();

        QCOMPARE(h.Figures().BytesReceived(), 2'500'000);
        QVERIFY(Same(h.Figures().ProgressPercentage(), 23.84185791015625));
        QVERIFY(Same(h.Figures().Speed(), 2.384185791015625));
        QCOMPARE(h.Figures().Remaining().Ticks(), 31'943'039);
        QCOMPARE(order, (QStringList{u"BytesReceived"_s, u"BytesReceivedInMB"_s, u"ProgressPercentage"_s, u"Speed"_s,
                                     u"Remaining"_s, u"ProgressChanged"_s}));
    }

    void pausingKeepsRemainingAndResumingChangesNothingUntilTheNextTick()
    {
        Korvane::Kit::ManualClock clock;
        MockDownloadService service; // the program's own construction, on the clock's timer
        QCOMPARE(clock.Timers().size(), 1u);
        DownloadStatistics &figures = *service.Statistics();
        service.Start();
        clock.Advance(TimeSpan::FromSeconds(1));
        const qint64 received = figures.BytesReceived();
        const TimeSpan remaining = figures.Remaining();
        QVERIFY(received >= 2 * MiB && received < 3 * MiB);
        QVERIFY(remaining > TimeSpan::Zero());

        clock.Advance(TimeSpan::FromMilliseconds(600));
        service.Pause();
        QCOMPARE(figures.Speed(), 0.0);
        QCOMPARE(figures.Remaining(), remaining);
        QCOMPARE(figures.BytesReceived(), received);

        clock.Advance(TimeSpan::FromSeconds(10));
        service.Start();
        QCOMPARE(figures.Speed(), 0.0);
        QCOMPARE(figures.BytesReceived(), received);
        // The first tick after resuming comes a full interval after the call.
        clock.Advance(TimeSpan::FromMilliseconds(999));
        QCOMPARE(figures.BytesReceived(), received);
        clock.Advance(TimeSpan::FromMilliseconds(1));
        QVERIFY(figures.BytesReceived() > received);
        QVERIFY(figures.Speed() >= 2.0 && figures.Speed() < 3.0);
    }

    void startTwiceFromNotStartedPauses()
    {
        Harness h;
        h.service->Start();
        h.events.clear();
        h.service->Start();
        QCOMPARE(h.service->Status(), DownloadStatus::Paused);
        QCOMPARE(h.Figures().Speed(), 0.0);
        QCOMPARE(h.events, (QStringList{u"StatusChanged Paused"_s, u"ProgressChanged"_s}));
    }

    void anUndisturbedRunEndsOnTheFourthOrFifthTick()
    {
        QSet<int> tickCounts;
        for (int run = 0; run < 200; ++run) {
            Korvane::Kit::ManualClock clock;
            MockDownloadService service;
            QStringList events;
            const auto s1 = service.ProgressChanged().Subscribe([&](auto *) { events << u"P"_s; });
            const auto s2 = service.StatusChanged().Subscribe([&](DownloadStatus s) { events << Name(s); });
            const auto s3 = service.DownloadCompleted().Subscribe([&] { events << u"Done"_s; });
            service.Start();
            clock.Advance(TimeSpan::FromSeconds(60));

            const int ticks = int(events.count(u"P"_s));
            QVERIFY2(ticks == 4 || ticks == 5, qPrintable(events.join(u' ')));
            tickCounts.insert(ticks);
            const QStringList expected = QStringList{u"Downloading"_s} + QStringList(ticks, u"P"_s)
                + QStringList{u"Completed"_s, u"Done"_s};
            QCOMPARE(events, expected);
            const DownloadStatistics &figures = *service.Statistics();
            QCOMPARE(figures.BytesReceived(), Total);
            QVERIFY(Same(figures.ProgressPercentage(), 100.0));
            QCOMPARE(figures.Remaining(), TimeSpan::Zero());
            QVERIFY(figures.Speed() >= 2.0 && figures.Speed() < 3.0);
        }
        // Chunks are drawn afresh on every tick: both lengths of run occur.
        QCOMPARE(tickCounts, (QSet<int>{4, 5}));
    }
};

KORVANE_TEST_MAIN(TestMockDownloadService)
#include "tst_mockdownloadservice.moc"
