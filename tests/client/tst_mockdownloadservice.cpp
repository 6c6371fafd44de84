/*
 * Tests of MockDownloadService: its status state machine, the order of the events it raises, and
 * the change notifications of its DownloadStatistics record. It is driven one tick at a time
 * through a ManualTimer and fed scripted chunk sizes by ScriptedRandom. Harness ties these
 * together: it logs every event and, on request, every record notification, and it can run one
 * service call from inside a chosen notification, to test calls made back into the service.
 * Table-driven tests cover each transition, each such re-entrant call, and the figures of each
 * tick compared bit for bit. Tests at the end use the program's default construction on a
 * ManualClock with its real random draws.
 */
#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>

#include <ManualTimer.h>

#include <TestMain.h>

#include <bit>

using namespace Qt::StringLiterals;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::MockDownloadService;
using Korvane::Kit::TimeSpan;

namespace {
// Total is 10 MiB, or 10,485,760 bytes, the size of the download the service reports.
constexpr qint64 MiB = 1024 * 1024;
constexpr qint64 Total = 10 * MiB;

// Hands out the chunks it was given, then the smallest allowed; remembers the ranges asked for.
class ScriptedRandom final : public Korvane::Kit::IRandom
{
public:
    // Keeps references to lists owned by the caller, so a Harness can fill chunks after the
    // service is built. Both lists are declared before the service in Harness, so they outlive it.
    explicit ScriptedRandom(QList<qint64> &chunks, QList<std::pair<qint64, qint64>> &ranges)
        : m_chunks(chunks)
        , m_ranges(ranges)
    {
    }
    // Logs every range asked for, which lets a test check that the service always asks for [2 MiB,
    // 3 MiB).
    qint64 Next(qint64 minInclusive, qint64 maxExclusive) override
    {
        m_ranges.append({minInclusive, maxExclusive});
        // Once the script runs out, each draw returns the lower bound, 2 MiB; the scripted values
        // are returned as given, without a check against the range.
        return m_chunks.isEmpty() ? minInclusive : m_chunks.takeFirst();
    }

private:
    QList<qint64> &m_chunks;
    QList<std::pair<qint64, qint64>> &m_ranges;
};

// Gives the enum's key name, for example "Paused", so the event log reads like the expected
// strings.
QString Name(DownloadStatus status)
{
    return QString::fromLatin1(QMetaEnum::fromType<DownloadStatus>().valueToKey(int(status)));
}

// A service on a hand-ticked timer and scripted chunks, with a log of the events it raises and,
// when asked, of the record's change notifications in between ("changed Speed"). It can also be
// armed to run one operation from inside the first event of a given name, as any subscriber may.
struct Harness {
    QList<qint64> chunks;
    QList<std::pair<qint64, qint64>> ranges;
    // Points at the timer after ownership moves into the service; it stays valid only as long as
    // service does.
    Korvane::Kit::ManualTimer *timer;
    // Declared after chunks and ranges, so it is destroyed before the lists its random generator
    // refers to.
    std::unique_ptr<MockDownloadService> service;
    QStringList events;
    bool logFigures = false;
    QString reactTo;
    QString reaction;
    // Declared after service, so these are destroyed before the service that issued them.
    std::vector<Korvane::Kit::Subscription> subscriptions;
    // Receiver of the record connection. It is declared last and destroyed first, which cuts the
    // connection before anything else is torn down.
    QObject context;

    // Subscribes to the three events and to the record in that order. The log shows interleaving
    // only because all of them run synchronously inside the call that raises them.
    Harness()
    {
        auto manual = std::make_unique<Korvane::Kit::ManualTimer>();
        timer = manual.get();
        service = std::make_unique<MockDownloadService>(std::move(manual), std::make_unique<ScriptedRandom>(chunks, ranges));
        // Each ProgressChanged must pass the service's own Statistics record, not a copy.
        subscriptions.push_back(service->ProgressChanged().Subscribe([this](DownloadStatistics *record) {
            QVERIFY(record == service->Statistics());
            Note(u"ProgressChanged"_s, true);
        }));
        subscriptions.push_back(service->StatusChanged().Subscribe(
            [this](DownloadStatus status) { Note(u"StatusChanged "_s + Name(status), true); }));
        subscriptions.push_back(service->DownloadCompleted().Subscribe([this] { Note(u"DownloadCompleted"_s, true); }));
        // Record notifications always reach Note, even though they are logged only when logFigures
        // is set; this lets a reaction be tied to "changed Speed" without logging figures.
        QObject::connect(service->Statistics(), &Korvane::Kit::ObservableObject::propertyChanged, &context,
            [this](auto *, const Korvane::Kit::PropertyChangedEventArgs &e) {
                Note(u"changed "_s + e.PropertyName(), logFigures);
            });
    }

    // Returns a reference into the service's record, so it sees later changes and is valid only
    // while service lives.
    DownloadStatistics &Figures() const { return *service->Statistics(); }

    // Called inside the notification itself, so a reaction run here happens in the middle of the
    // service's operation.
    void Note(const QString &event, bool log)
    {
        if (log) {
            events << event;
        }
        // Matches on the full event text, for example "StatusChanged Paused".
        if (!reactTo.isEmpty() && event == reactTo) {
            // Cleared before the reaction runs, so the reaction fires once even if it raises the
            // same event again.
            reactTo.clear();
            Run(reaction);
        }
    }

    // Maps the step names used in the test tables to service calls; a name it does not know fails
    // the test.
    void Run(const QString &step)
    {
        if (step == u"Start"_s) {
            service->Start();
        } else if (step == u"Pause"_s) {
            service->Pause();
        } else if (step == u"Stop"_s) {
            service->Stop();
        } else if (step == u"Restart"_s) {
            // What the Restart button does.
            service->Stop();
            service->Start();
        } else if (step == u"Tick"_s) {
            // Fires the timer directly, with no clock, so a tick happens exactly when a test asks
            // for one.
            timer->Fire();
        } else {
            // QFAIL returns from Run only, so a test that reaches this line has already failed.
            QFAIL(qPrintable(u"unknown step "_s + step));
        }
    }
};

// One tick's expected figures.
struct Figures {
    qint64 bytes;
    double percentage;
    double speed;
    // Expected Remaining in 100 ns TimeSpan ticks; for example, 30,000,000 is 3 s.
    qint64 remainingTicks;
};

// Exact, bit for bit (QCOMPARE on doubles is fuzzy).
bool Same(double a, double b)
{
    // Bit patterns must match, so 0.0 and -0.0 count as different and a NaN would match only an
    // identical NaN.
    return std::bit_cast<quint64>(a) == std::bit_cast<quint64>(b);
}
} // namespace

// Lets QList<Figures> be a QTest column type.
Q_DECLARE_METATYPE(Figures)

class TestMockDownloadService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The record starts with its version and total already set and all other figures at zero, and
    // the one-second timer is not yet running.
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
        // The tick interval is 1 s, which turns bytes per tick into the per-second speed.
        QCOMPARE(h.timer->Interval(), TimeSpan::FromSeconds(1));
        QVERIFY(!h.timer->IsEnabled());
        QVERIFY(h.events.isEmpty());
    }

    // Every row of the transition table, with the record's change notifications in the order they
    // come between the service's events.
    void transitions_data()
    {
        // setup brings the service into a state, trigger is the step under test, and events lists
        // what the trigger alone raises.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QList<qint64>>("chunks");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<DownloadStatus>("next");

        const QString start = u"Start"_s;
        const QString tick = u"Tick"_s;
        const QStringList downloading{start, tick};
        const QStringList paused{start, tick, u"Pause"_s};
        // Four ticks reach the total with the exact chunks.
        const QStringList completed{start, tick, tick, tick, tick};
        // 2 + 2.75 + 2.75 + 2.5 MiB: exactly the total, the speed changing on the last tick.
        const QList<qint64> exact{0x200000, 0x2C0000, 0x2C0000, 0x280000, 0x200000};
        // Three almost-3-MiB chunks, then one that passes the total.
        const QList<qint64> passing{0x2FFFFF, 0x2FFFFF, 0x2FFFFF, 0x2C0000};
        const QString statusDownloading = u"StatusChanged Downloading"_s;
        const QString statusPaused = u"StatusChanged Paused"_s;
        const QString statusNotStarted = u"StatusChanged NotStarted"_s;
        const QString progress = u"ProgressChanged"_s;
        const QString bytes = u"changed BytesReceived"_s;
        const QString bytesInMB = u"changed BytesReceivedInMB"_s;
        const QString percentage = u"changed ProgressPercentage"_s;
        const QString speed = u"changed Speed"_s;
        const QString remaining = u"changed Remaining"_s;
        const QStringList completion{progress, u"StatusChanged Completed"_s, u"DownloadCompleted"_s};
        using enum DownloadStatus;

        // The first tick happens only when the timer fires, so Start alone raises nothing but the
        // status change.
        QTest::newRow("NotStarted Start") << QStringList() << exact << start << QStringList{statusDownloading}
                                          << Downloading;
        QTest::newRow("NotStarted Pause") << QStringList() << exact << u"Pause"_s << QStringList() << NotStarted;
        // Stop from NotStarted changes no figures, yet it still raises ProgressChanged; Pause from
        // NotStarted raises nothing at all.
        QTest::newRow("NotStarted Stop") << QStringList() << exact << u"Stop"_s << QStringList{progress} << NotStarted;
        // Start on a running download acts as Pause: the speed drops to 0 and ProgressChanged
        // follows the status change.
        QTest::newRow("Downloading Start pauses") << downloading << exact << start
                                                  << QStringList{statusPaused, speed, progress} << Paused;
        QTest::newRow("Downloading Pause") << downloading << exact << u"Pause"_s
                                           << QStringList{statusPaused, speed, progress} << Paused;
        QTest::newRow("Downloading Stop")
            << downloading << exact << u"Stop"_s
            << QStringList{statusNotStarted, bytes, bytesInMB, percentage, speed, remaining, progress} << NotStarted;
        // After one 2 MiB tick, this tick's 2.75 MiB chunk changes every figure, the speed
        // included.
        QTest::newRow("Downloading tick ahead") << downloading << exact << tick
                                                << QStringList{bytes, bytesInMB, percentage, speed, remaining, progress}
                                                << Downloading;
        // Every figure reaches its final value before the last ProgressChanged, and only then do
        // Completed and DownloadCompleted follow.
        QTest::newRow("Downloading tick reaching the total")
            << QStringList{start, tick, tick, tick} << exact << tick
            << QStringList{bytes, bytesInMB, percentage, speed, remaining} + completion << Completed;
        // Over 11 MiB drawn against 10 MiB total: received is clamped to the total and completes
        // just like an exact landing.
        QTest::newRow("Downloading tick passing the total")
            << QStringList{start, tick, tick, tick} << passing << tick
            << QStringList{bytes, bytesInMB, percentage, speed, remaining} + completion << Completed;
        QTest::newRow("Paused Start resumes") << paused << exact << start << QStringList{statusDownloading}
                                              << Downloading;
        // Pause repeated in Paused, like Pause in Completed below, leaves both the figures and the
        // status unchanged.
        QTest::newRow("Paused Pause") << paused << exact << u"Pause"_s << QStringList() << Paused;
        // The speed is already 0.
        QTest::newRow("Paused Stop") << paused << exact << u"Stop"_s
                                     << QStringList{statusNotStarted, bytes, bytesInMB, percentage, remaining, progress}
                                     << NotStarted;
        QTest::newRow("Completed Start") << completed << exact << start << QStringList{statusDownloading}
                                         << Downloading;
        // Pause does nothing once the download has completed.
        QTest::newRow("Completed Pause") << completed << exact << u"Pause"_s << QStringList() << Completed;
        // Remaining is already zero.
        QTest::newRow("Completed Stop") << completed << exact << u"Stop"_s
                                        << QStringList{statusNotStarted, bytes, bytesInMB, percentage, speed, progress}
                                        << NotStarted;
        // Still at the total: only the speed moves, and the download completes again.
        QTest::newRow("Completed Start, tick") << (completed + QStringList{start}) << exact << tick
                                               << QStringList{speed} + completion << Completed;
    }

    // Checks the events, the next state and the timer, and requires every chunk draw to have asked
    // for [2 MiB, 3 MiB).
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
        // Events raised during setup are dropped, so only the trigger's events are compared.
        h.events.clear();
        // Turned on only now, so setup's record changes never reach the log.
        h.logFigures = true;
        h.Run(trigger);
        QCOMPARE(h.events, events);
        QCOMPARE(h.service->Status(), next);
        // The timer runs exactly while downloading.
        QCOMPARE(h.timer->IsEnabled(), next == DownloadStatus::Downloading);
        // An empty ranges list passes this loop, which happens when the trigger drew no chunk.
        for (const auto &[min, max] : h.ranges) {
            QCOMPARE(min, 0x200000);
            QCOMPARE(max, 0x300000);
        }
    }

    // Subscribers and record listeners run inside the operation or tick that notifies them and may
    // call the service back. The service then goes on from the state they left: the last call
    // wins, the timer runs exactly while downloading, and a download stopped or restarted on its
    // last tick is not reported complete.
    void operationsFromInsideNotifications_data()
    {
        // reactTo names the notification to hook and reaction the step run inside it; bytes and
        // remainingTicks are the figures left at the end.
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("reactTo");
        QTest::addColumn<QString>("reaction");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("remainingTicks");

        const QString start = u"Start"_s;
        const QString stop = u"Stop"_s;
        const QString restart = u"Restart"_s;
        const QString tick = u"Tick"_s;
        const QStringList beforeLastTick{start, tick, tick, tick};
        const QString statusDownloading = u"StatusChanged Downloading"_s;
        const QString statusPaused = u"StatusChanged Paused"_s;
        const QString statusNotStarted = u"StatusChanged NotStarted"_s;
        const QString statusCompleted = u"StatusChanged Completed"_s;
        const QString progress = u"ProgressChanged"_s;
        const QString completed = u"DownloadCompleted"_s;
        using enum DownloadStatus;

        // Start runs the timer before it announces Downloading, so a Stop from there sticks.
        QTest::newRow("Stop from StatusChanged(Downloading)")
            << QStringList() << start << statusDownloading << stop
            << QStringList{statusDownloading, statusNotStarted, progress} << NotStarted << 0ll << 0ll;
        // The nested Start meets Downloading and pauses. No tick ran, so the figures stay at zero.
        QTest::newRow("Start from StatusChanged(Downloading) pauses")
            << QStringList() << start << statusDownloading << start
            << QStringList{statusDownloading, statusPaused, progress} << Paused << 0ll << 0ll;
        // The trailing ProgressChanged belongs to the outer Pause, which carries on after the
        // nested Stop and Start return.
        QTest::newRow("Restart from StatusChanged(Paused)")
            << QStringList{start, tick} << u"Pause"_s << statusPaused << restart
            << QStringList{statusPaused, statusNotStarted, progress, statusDownloading, progress} << Downloading << 0ll
            << 0ll;
        // The nested Start runs inside Stop's status notification, so Stop's own ProgressChanged
        // comes last, yet the download ends up running.
        QTest::newRow("Start from StatusChanged(NotStarted)")
            << QStringList{start, tick} << stop << statusNotStarted << start
            << QStringList{statusNotStarted, statusDownloading, progress} << Downloading << 0ll << 0ll;
        // The tick has decided to complete by then: the completion is still announced.
        QTest::newRow("Stop from StatusChanged(Completed)")
            << beforeLastTick << tick << statusCompleted << stop
            << QStringList{progress, statusCompleted, statusNotStarted, progress, completed} << NotStarted << 0ll
            << 0ll;
        // The figures raised by the tick are reset by the nested Stop, and no completion follows.
        QTest::newRow("Stop from ProgressChanged ahead of the total")
            << QStringList{start} << tick << progress << stop << QStringList{progress, statusNotStarted, progress}
            << NotStarted << 0ll << 0ll;
        // Even on the tick that reaches the total, a Stop from ProgressChanged prevents
        // completion.
        QTest::newRow("Stop from ProgressChanged on the last tick")
            << beforeLastTick << tick << progress << stop << QStringList{progress, statusNotStarted, progress}
            << NotStarted << 0ll << 0ll;
        // The restarted download begins from zero, and the interrupted tick does not complete it.
        QTest::newRow("Restart from ProgressChanged on the last tick")
            << beforeLastTick << tick << progress << restart
            << QStringList{progress, statusNotStarted, progress, statusDownloading} << Downloading << 0ll << 0ll;
        // Paused at the total: the tick still finds the download complete.
        QTest::newRow("Start from ProgressChanged on the last tick")
            << beforeLastTick << tick << progress << start
            << QStringList{progress, statusPaused, progress, statusCompleted, completed} << Completed << Total << 0ll;
        // The nested Start begins a new run from Completed; the bytes stay at the total until the
        // next tick.
        QTest::newRow("Start from DownloadCompleted")
            << beforeLastTick << tick << completed << start
            << QStringList{progress, statusCompleted, completed, statusDownloading} << Downloading << Total << 0ll;
        // Stop after the completion events resets the figures and ends in NotStarted.
        QTest::newRow("Stop from DownloadCompleted")
            << beforeLastTick << tick << completed << stop
            << QStringList{progress, statusCompleted, completed, statusNotStarted, progress} << NotStarted << 0ll
            << 0ll;
        // Restart after completion resets the figures and leaves a new run going.
        QTest::newRow("Restart from DownloadCompleted")
            << beforeLastTick << tick << completed << restart
            << QStringList{progress, statusCompleted, completed, statusNotStarted, progress, statusDownloading}
            << Downloading << 0ll << 0ll;
        // A record listener stops the download in the middle of the last tick. The rest of the
        // tick works on the reset figures: with the speed reset to 0 there is no time left to
        // tell, and once the speed is written again the time left is that of the whole download
        // (10 MiB at 2.75 MiB/s).
        QTest::newRow("Stop from a listener of Speed on the last tick")
            << beforeLastTick << tick << u"changed Speed"_s << stop
            << QStringList{statusNotStarted, progress, progress} << NotStarted << 0ll << 0ll;
        // Percentage is notified before Speed, so this Stop comes earlier, and the tick then
        // writes a speed of 2,883,584 B/s onto zero bytes: 10,485,760 / 2,883,584 = 3.6363636 s,
        // or 36,363,636 ticks.
        QTest::newRow("Stop from a listener of ProgressPercentage on the last tick")
            << beforeLastTick << tick << u"changed ProgressPercentage"_s << stop
            << QStringList{statusNotStarted, progress, progress} << NotStarted << 0ll << 36'363'636ll;
    }

    // Each row must see its reaction run; the test then compares the events, the status, whether
    // the timer runs, and the final bytes and remaining time.
    void operationsFromInsideNotifications()
    {
        QFETCH(QStringList, setup);
        QFETCH(QString, trigger);
        QFETCH(QString, reactTo);
        QFETCH(QString, reaction);
        QFETCH(QStringList, events);
        QFETCH(DownloadStatus, status);
        QFETCH(qint64, bytes);
        QFETCH(qint64, remainingTicks);

        Harness h;
        // 2.5 MiB a tick, then 2.75 MiB: the fourth tick passes the total and changes the speed.
        h.chunks = {0x280000, 0x280000, 0x280000, 0x2C0000, 0x280000};
        // These chunks reach 7.5 MiB after three ticks, so beforeLastTick leaves the fourth tick
        // to pass the total.
        for (const QString &step : setup) {
            h.Run(step);
        }
        h.events.clear();
        // The hook is armed only after setup, so setup's notifications cannot set off the
        // reaction.
        h.reactTo = reactTo;
        h.reaction = reaction;
        h.Run(trigger);
        // If the chosen notification was never raised, reactTo is still set.
        QVERIFY2(h.reactTo.isEmpty(), "the reaction never ran");
        QCOMPARE(h.events, events);
        QCOMPARE(h.service->Status(), status);
        QCOMPARE(h.timer->IsEnabled(), status == DownloadStatus::Downloading);
        QCOMPARE(h.Figures().BytesReceived(), bytes);
        // Remaining is compared in raw ticks, which is exact, unlike a comparison of TimeSpans in
        // seconds.
        QCOMPARE(h.Figures().Remaining().Ticks(), remainingTicks);
    }

    // Stop zeroes the progress figures but keeps Version and TotalBytesToReceive.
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

    // Each tick's figures to the bit, worked out by hand (in double precision) from the chunks.
    void tickArithmetic_data()
    {
        // Each Figures entry gives the state after one more tick.
        QTest::addColumn<QList<qint64>>("chunks");
        QTest::addColumn<QList<Figures>>("ticks");

        // 2,621,440 bytes per tick is 25% and 2.5 MiB/s; the 7,864,320 bytes still to come take 3
        // s, or 30,000,000 ticks.
        QTest::newRow("lands exactly on the total") << QList<qint64>(4, 0x280000)
                                                    << QList<Figures>{{2'621'440, 25.0, 2.5, 30'000'000},
                                                                      {5'242'880, 50.0, 2.5, 20'000'000},
                                                                      {7'864'320, 75.0, 2.5, 10'000'000},
                                                                      {10'485'760, 100.0, 2.5, 0}};
        // The first tick is the worked example: 3.194304 s evaluate to 31,943,039.999999996 ticks,
        // which truncate to 31,943,039.
        QTest::newRow("smallest chunks, clamped on the fifth tick")
            << QList<qint64>{2'500'000, 0x200000, 0x2FFFFF, 0x200000, 0x200000}
            << QList<Figures>{{2'500'000, 23.84185791015625, 2.384185791015625, 31'943'039},
                              {4'597'152, 43.84185791015625, 2.0, 28'079'071},
                              {7'742'879, 73.84184837341309, 2.9999990463256836, 8'719'386},
                              {9'840'031, 93.84184837341309, 2.0, 3'079'075},
                              {10'485'760, 100.0, 2.0, 0}};
        // 3,145,727 bytes per tick, one byte under 3 MiB; the fourth tick passes the total and is
        // clamped to it, while the speed stays at that tick's chunk.
        QTest::newRow("largest chunks, clamped on the fourth tick")
            << QList<qint64>(4, 0x2FFFFF)
            << QList<Figures>{{3'145'727, 29.999990463256836, 2.9999990463256836, 23'333'343},
                              {6'291'454, 59.99998092651367, 2.9999990463256836, 13'333'343},
                              {9'437'181, 89.99997138977051, 2.9999990463256836, 3'333'343},
                              {10'485'760, 100.0, 2.9999990463256836, 0}};
        // received * 100 / total would give other bits on the first two ticks.
        QTest::newRow("the percentage depends on the order of operations")
            << QList<qint64>{2'865'096, 2'886'447, 2'761'529, 3'101'776}
            << QList<Figures>{{2'865'096, 27.32368469238281, 2.7323684692382812, 26'598'285},
                              {5'751'543, 54.85098838806153, 2.752730369567871, 16'401'537},
                              {8'513'072, 81.18698120117188, 2.633599281311035, 7'143'462},
                              {10'485'760, 100.0, 2.9580841064453125, 0}};
    }

    // Fires the timer once per expected row and checks every figure after each tick; the status
    // stays Downloading until the last row.
    void tickArithmetic()
    {
        QFETCH(QList<qint64>, chunks);
        QFETCH(QList<Figures>, ticks);

        Harness h;
        h.chunks = chunks;
        h.service->Start();
        for (qsizetype i = 0; i < ticks.size(); ++i) {
            const Figures &want = ticks[i];
            // The timer must accept each tick, which it does only while the download is still
            // running.
            QVERIFY(h.timer->Fire());
            const DownloadStatistics &got = h.Figures();
            const QString at = u"tick %1: "_s.arg(i + 1);
            QCOMPARE(got.BytesReceived(), want.bytes);
            // On a mismatch, the message prints the value to 17 digits, enough to tell the bits
            // apart.
            QVERIFY2(Same(got.ProgressPercentage(), want.percentage),
                qPrintable(at + QString::number(got.ProgressPercentage(), 'g', 17)));
            QVERIFY2(Same(got.Speed(), want.speed), qPrintable(at + QString::number(got.Speed(), 'g', 17)));
            QCOMPARE(got.Remaining().Ticks(), want.remainingTicks);
            QCOMPARE(h.service->Status(),
                i + 1 < ticks.size() ? DownloadStatus::Downloading : DownloadStatus::Completed);
        }
    }

    void pausingKeepsRemainingAndResumingChangesNothingUntilTheNextTick()
    {
        Korvane::Kit::ManualClock clock;
        MockDownloadService service; // the program's own construction, on the clock's timer
        // The default construction registers exactly one timer with the clock that is alive at
        // that time.
        QCOMPARE(clock.Timers().size(), 1u);
        DownloadStatistics &figures = *service.Statistics();
        service.Start();
        clock.Advance(TimeSpan::FromSeconds(1));
        const qint64 received = figures.BytesReceived();
        const TimeSpan remaining = figures.Remaining();
        // One tick of the real random draw gives at least 2 MiB and under 3 MiB.
        QVERIFY(received >= 2 * MiB && received < 3 * MiB);
        QVERIFY(remaining > TimeSpan::Zero());

        // Pausing 600 ms into an interval loses that partial interval; the resumed wait below
        // starts over.
        clock.Advance(TimeSpan::FromMilliseconds(600));
        service.Pause();
        // Pause zeroes the speed but keeps Remaining and BytesReceived as they were after the last
        // tick.
        QCOMPARE(figures.Speed(), 0.0);
        QCOMPARE(figures.Remaining(), remaining);
        QCOMPARE(figures.BytesReceived(), received);

        // Time that passes while paused causes no tick.
        clock.Advance(TimeSpan::FromSeconds(10));
        service.Start();
        QCOMPARE(figures.Speed(), 0.0);
        QCOMPARE(figures.BytesReceived(), received);
        // The first tick after resuming comes a full interval after the call.
        clock.Advance(TimeSpan::FromMilliseconds(999));
        QCOMPARE(figures.BytesReceived(), received);
        // At exactly 1000 ms after Start, the tick arrives and the new speed is again a 2 to 3 MiB
        // chunk per second.
        clock.Advance(TimeSpan::FromMilliseconds(1));
        QVERIFY(figures.BytesReceived() > received);
        QVERIFY(figures.Speed() >= 2.0 && figures.Speed() < 3.0);
    }

    // A second Start in a row acts as Pause, just as Start does in any Downloading state.
    void startTwiceFromNotStartedPauses()
    {
        Harness h;
        h.service->Start();
        h.events.clear();
        // The speed was already 0, since no tick had run, so only the status change and
        // ProgressChanged are raised.
        h.service->Start();
        QCOMPARE(h.service->Status(), DownloadStatus::Paused);
        QCOMPARE(h.Figures().Speed(), 0.0);
        QCOMPARE(h.events, (QStringList{u"StatusChanged Paused"_s, u"ProgressChanged"_s}));
    }

    // With real draws from [2 MiB, 3 MiB), three ticks give under 9 MiB and five give at least 10
    // MiB, so a run needs four or five ticks.
    void anUndisturbedRunEndsOnTheFourthOrFifthTick()
    {
        QSet<int> tickCounts;
        // 200 runs, each with a new clock and service.
        for (int run = 0; run < 200; ++run) {
            Korvane::Kit::ManualClock clock;
            MockDownloadService service;
            QStringList events;
            // The subscriptions are kept in named locals for the whole run.
            const auto s1 = service.ProgressChanged().Subscribe([&](auto *) { events << u"P"_s; });
            const auto s2 = service.StatusChanged().Subscribe([&](DownloadStatus s) { events << Name(s); });
            const auto s3 = service.DownloadCompleted().Subscribe([&] { events << u"Done"_s; });
            service.Start();
            // Sixty seconds is far more than the five ticks a run can need, so every run reaches
            // Completed here.
            clock.Advance(TimeSpan::FromSeconds(60));

            // Counts one ProgressChanged per tick, since nothing else raises it in an undisturbed
            // run.
            const int ticks = int(events.count(u"P"_s));
            QVERIFY2(ticks == 4 || ticks == 5, qPrintable(events.join(u' ')));
            tickCounts.insert(ticks);
            // An undisturbed run raises exactly one Downloading, one ProgressChanged per tick,
            // then Completed and Done, with nothing between them.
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
