/*
 * Tests the timers and the time source. DispatcherTimer ticks from the event loop of its own
 * thread, and ManualTimer ticks only when Fire is called. While a ManualClock lives,
 * CreateDispatcherTimer hands out timers that clock drives, and SteadyNow reads the clock's time;
 * nested clocks take over in turn. ManualClock::Advance runs the due ticks of its timers in time
 * order, including a timer on another thread, so the later cases can check order exactly without
 * waiting on real time. Each tick subscription is held in a named local for the rest of its test.
 */
#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Timing/SteadyTime.h>
#include <ManualTimer.h>

#include <TestMain.h>

#include <QElapsedTimer>
#include <QThread>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Korvane::Kit::TimeSpan;

class TestTimers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dispatcherTimerTicksOnThisThreadUntilStopped()
    {
        Korvane::Kit::DispatcherTimer timer;
        timer.SetInterval(TimeSpan::FromMilliseconds(10));
        QCOMPARE(timer.Interval(), TimeSpan::FromMilliseconds(10));
        int ticks = 0;
        bool onThisThread = true;
        const auto subscription = timer.Tick().Subscribe([&] {
            ++ticks;
            // Stays true only if every tick ran on this test object's thread.
            onThisThread = onThisThread && QThread::currentThread() == thread();
        });
        QVERIFY(!timer.IsEnabled());
        timer.Start();
        QVERIFY(timer.IsEnabled());
        // QTRY_VERIFY spins the event loop, which is what delivers the ticks.
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(onThisThread);

        timer.Stop();
        QVERIFY(!timer.IsEnabled());
        const int atStop = ticks;
        // Fifty milliseconds, five intervals, of event processing with no new tick shows that Stop
        // holds.
        QTest::qWait(50);
        QCOMPARE(ticks, atStop);
    }

    // Real time, loosely: only that no tick comes before its due time (the first one full
    // interval after Start, each next one interval later). How late a tick may be is the
    // machine's business, not this test's. Several starts, because where a start falls decides
    // whether a timer that rounds its wake-ups to shared moments comes early.
    void dispatcherTimerNeverTicksEarly()
    {
        constexpr qint64 intervalMs = 150;
        Korvane::Kit::DispatcherTimer timer;
        timer.SetInterval(TimeSpan::FromMilliseconds(intervalMs));
        QList<qint64> at;
        QElapsedTimer clock;
        // Records nanoseconds since clock.start, which is reset just before each Start.
        const auto subscription = timer.Tick().Subscribe([&] { at << clock.nsecsElapsed(); });
        for (int start = 1; start <= 6; ++start) {
            at.clear();
            clock.start();
            timer.Start();
            // The ten-second timeout is generous because only the lower bound on each tick's time
            // is checked.
            QTRY_VERIFY_WITH_TIMEOUT(at.size() >= 2, 10'000);
            timer.Stop();
            for (qsizetype i = 0; i < at.size(); ++i) {
                // Tick i (counted from 0) is due i + 1 intervals after Start: the first at
                // 150000000 ns, the second at 300000000 ns.
                const qint64 due = (i + 1) * intervalMs * 1'000'000;
                const QString early = u"start %1, tick %2 came at %3 ns, before %4 ns"_s;
                QVERIFY2(at[i] >= due, qPrintable(early.arg(start).arg(i + 1).arg(at[i]).arg(due)));
            }
        }
    }

    void dispatcherTimerRejectsANegativeInterval()
    {
        Korvane::Kit::DispatcherTimer timer;
        timer.SetInterval(TimeSpan::FromSeconds(1));
        // TimeSpan(-1) is negative, so SetInterval throws std::out_of_range and keeps the
        // one-second interval.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, timer.SetInterval(TimeSpan(-1)));
        QCOMPARE(timer.Interval(), TimeSpan::FromSeconds(1));
    }

    void manualTimerFiresOnlyWhileEnabled()
    {
        Korvane::Kit::ManualTimer timer;
        int ticks = 0;
        const auto subscription = timer.Tick().Subscribe([&] { ++ticks; });
        // Fire reports whether it ticked; only the single Fire made while started reaches the
        // subscriber.
        QVERIFY(!timer.Fire());
        timer.Start();
        QVERIFY(timer.Fire());
        timer.Stop();
        QVERIFY(!timer.Fire());
        QCOMPARE(ticks, 1);
    }

    void aManualClockStandsInForEveryTimerWhileItLives()
    {
        // With no ManualClock alive, the factory makes a real DispatcherTimer; the temporary is
        // destroyed at the end of the statement.
        QVERIFY(dynamic_cast<Korvane::Kit::DispatcherTimer *>(Korvane::Kit::CreateDispatcherTimer().get()));
        {
            Korvane::Kit::ManualClock clock;
            auto timer = Korvane::Kit::CreateDispatcherTimer();
            QVERIFY(dynamic_cast<Korvane::Kit::ManualTimer *>(timer.get()));
            // The clock registers each timer the factory makes while it lives.
            QCOMPARE(clock.Timers().size(), 1u);
            {
                Korvane::Kit::ManualClock inner;
                // A nested clock starts with no timers and takes the timers made while it lives.
                QCOMPARE(inner.Timers().size(), 0u);
                auto innerTimer = Korvane::Kit::CreateDispatcherTimer();
                QCOMPARE(inner.Timers().size(), 1u);
            }
            // Once the inner clock is gone, the factory uses the outer clock again; this temporary
            // is destroyed at once, so it is not counted below.
            QVERIFY(dynamic_cast<Korvane::Kit::ManualTimer *>(Korvane::Kit::CreateDispatcherTimer().get()));
            timer.reset();
            // Destroying a timer removes it from its clock's list.
            QCOMPARE(clock.Timers().size(), 0u);
        }
        // With no clock left, the factory is back to real timers.
        QVERIFY(dynamic_cast<Korvane::Kit::DispatcherTimer *>(Korvane::Kit::CreateDispatcherTimer().get()));
    }

    // Time measured in the program is the clock's too while it lives (nested clocks each their
    // own), and the steady clock's again once it goes.
    void aManualClockStandsInForTheSteadyTime()
    {
        using Korvane::Kit::SteadyNow;
        // Read from the real steady clock, so the final comparison shows real time is back.
        const TimeSpan before = SteadyNow();
        {
            Korvane::Kit::ManualClock clock;
            // A new ManualClock starts at zero.
            QCOMPARE(SteadyNow(), TimeSpan::Zero());
            clock.Advance(TimeSpan::FromMilliseconds(1500));
            QCOMPARE(SteadyNow(), TimeSpan::FromMilliseconds(1500));
            {
                Korvane::Kit::ManualClock inner;
                inner.Advance(TimeSpan::FromSeconds(7));
                QCOMPARE(SteadyNow(), TimeSpan::FromSeconds(7));
            }
            // The inner clock's seven seconds do not carry over to the outer clock.
            QCOMPARE(SteadyNow(), TimeSpan::FromMilliseconds(1500));
        }
        QVERIFY(SteadyNow() >= before);
    }

    void advancingTicksEachTimerOncePerIntervalInTimeOrder()
    {
        Korvane::Kit::ManualClock clock;
        QStringList ticks;
        auto second = Korvane::Kit::CreateDispatcherTimer();
        auto oneAndAHalf = Korvane::Kit::CreateDispatcherTimer();
        auto stopped = Korvane::Kit::CreateDispatcherTimer();
        second->SetInterval(TimeSpan::FromSeconds(1));
        oneAndAHalf->SetInterval(TimeSpan::FromMilliseconds(1500));
        stopped->SetInterval(TimeSpan::FromMilliseconds(100));
        // Each tick records which timer ticked and the clock's time in seconds.
        const auto s1 = second->Tick().Subscribe([&] { ticks << u"1s@%1"_s.arg(clock.Now().TotalSeconds()); });
        const auto s2 = oneAndAHalf->Tick().Subscribe([&] { ticks << u"1.5s@%1"_s.arg(clock.Now().TotalSeconds()); });
        const auto s3 = stopped->Tick().Subscribe([&] { ticks << u"stopped"_s; });
        second->Start();
        oneAndAHalf->Start();

        // In 2.5 s the 1 s timer is due at 1 and 2, and the 1.5 s timer at 1.5 (its next is at 3);
        // the unstarted timer never ticks.
        clock.Advance(TimeSpan::FromMilliseconds(2500));
        QCOMPARE(ticks, (QStringList{u"1s@1"_s, u"1.5s@1.5"_s, u"1s@2"_s}));
        ticks.clear();
        // Due together: the timer made first ticks first.
        clock.Advance(TimeSpan::FromMilliseconds(500));
        // At 3 s both timers are due and tick in the order they were created.
        QCOMPARE(ticks, (QStringList{u"1s@3"_s, u"1.5s@3"_s}));
    }

    void aTimerStartedByATickCountsFromThatMoment()
    {
        Korvane::Kit::ManualClock clock;
        auto first = Korvane::Kit::CreateDispatcherTimer();
        auto follower = Korvane::Kit::CreateDispatcherTimer();
        first->SetInterval(TimeSpan::FromSeconds(1));
        follower->SetInterval(TimeSpan::FromSeconds(1));
        QList<double> followerTicks;
        // The first tick, at 1 s, stops this timer and starts the follower, which counts from 1 s
        // and so ticks at 2, 3 and 4.
        const auto s1 = first->Tick().Subscribe([&] {
            first->Stop();
            follower->Start();
        });
        const auto s2 = follower->Tick().Subscribe([&] { followerTicks << clock.Now().TotalSeconds(); });
        first->Start();
        clock.Advance(TimeSpan::FromSeconds(4));
        // The tick due exactly at 4 s, the time advanced to, is included.
        QCOMPARE(followerTicks, (QList<double>{2, 3, 4}));
    }

    // A timer made on another thread ticks on that thread, in time order with this thread's, and
    // what its tick queues back here is handled at that moment; the clock's time reads the same
    // there.
    void aTimerOfAnotherThreadTicksThere()
    {
        Korvane::Kit::ManualClock clock;
        QThread thread;
        thread.start();
        QObject there;
        there.moveToThread(&thread);
        QObject here;
        QStringList ticks;
        // Created, started and destroyed on the worker thread, but owned here so the test can
        // check the clock's count.
        std::unique_ptr<Korvane::Kit::IDispatcherTimer> remote;
        Korvane::Kit::Subscription remoteTicks;
        // Runs on the worker and waits for it, so the remote timer is registered and started
        // before the local one and before Advance.
        QMetaObject::invokeMethod(
            &there,
            [&] {
                remote = Korvane::Kit::CreateDispatcherTimer();
                remote->SetInterval(TimeSpan::FromSeconds(1));
                remoteTicks = remote->Tick().Subscribe([&] {
                    // Records the thread and SteadyNow, which reads the manual clock's time on the
                    // worker too.
                    const QString tick = u"%1@%2"_s.arg(QThread::currentThread() == &thread ? u"there"_s : u"here?"_s)
                                             .arg(Korvane::Kit::SteadyNow().TotalSeconds());
                    // The label is captured by value because the queued call runs later on this
                    // thread.
                    QMetaObject::invokeMethod(&here, [&ticks, tick] { ticks << tick; }, Qt::QueuedConnection);
                });
                remote->Start();
            },
            Qt::BlockingQueuedConnection);
        auto local = Korvane::Kit::CreateDispatcherTimer();
        local->SetInterval(TimeSpan::FromMilliseconds(1500));
        const auto localTicks = local->Tick().Subscribe([&] { ticks << u"here@%1"_s.arg(clock.Now().TotalSeconds()); });
        local->Start();

        clock.Advance(TimeSpan::FromMilliseconds(2500));
        // The worker's ticks at 1 and 2 s interleave with the local tick at 1.5 s in time order.
        QCOMPARE(ticks, (QStringList { u"there@1"_s, u"here@1.5"_s, u"there@2"_s }));
        // The clock holds both timers, one from each thread.
        QCOMPARE(clock.Timers().size(), 2u);

        // Gone from the clock once destroyed on its thread.
        QMetaObject::invokeMethod(
            &there,
            [&] {
                // The subscription is cleared before its timer is destroyed, both on the worker
                // thread.
                remoteTicks = {};
                remote.reset();
            },
            Qt::BlockingQueuedConnection);
        // Only the local timer is left.
        QCOMPARE(clock.Timers().size(), 1u);
        local->Stop();
        clock.Advance(TimeSpan::FromSeconds(1));
        // With the local timer stopped and the remote one gone, another second adds no ticks.
        QCOMPARE(ticks.size(), 3);
        // Stops the worker and waits for it before QThread's destructor runs.
        thread.quit();
        thread.wait();
    }
};

KORVANE_TEST_MAIN(TestTimers)
#include "tst_timers.moc"
