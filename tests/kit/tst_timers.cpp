#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Timing/ManualTimer.h>

#include <TestMain.h>

#include <QElapsedTimer>

#include <stdexcept>

using namespace Qt::StringLiterals;
using Kit::TimeSpan;

class TestTimers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dispatcherTimerTicksOnThisThreadUntilStopped()
    {
        Kit::DispatcherTimer timer;
        timer.SetInterval(TimeSpan::FromMilliseconds(10));
        QCOMPARE(timer.Interval(), TimeSpan::FromMilliseconds(10));
        int ticks = 0;
        bool onThisThread = true;
        const auto subscription = timer.Tick().Subscribe([&] {
            ++ticks;
            onThisThread = onThisThread && QThread::currentThread() == thread();
        });
        QVERIFY(!timer.IsEnabled());
        timer.Start();
        QVERIFY(timer.IsEnabled());
        QTRY_VERIFY(ticks >= 2);
        QVERIFY(onThisThread);

        timer.Stop();
        QVERIFY(!timer.IsEnabled());
        const int atStop = ticks;
        QTest::qWait(50);
        QCOMPARE(ticks, atStop);
    }

    void dispatcherTimerRejectsANegativeInterval()
    {
        Kit::DispatcherTimer timer;
        timer.SetInterval(TimeSpan::FromSeconds(1));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, timer.SetInterval(TimeSpan(-1)));
        QCOMPARE(timer.Interval(), TimeSpan::FromSeconds(1));
    }

    void manualTimerFiresOnlyWhileEnabled()
    {
        Kit::ManualTimer timer;
        int ticks = 0;
        const auto subscription = timer.Tick().Subscribe([&] { ++ticks; });
        QVERIFY(!timer.Fire());
        timer.Start();
        QVERIFY(timer.Fire());
        timer.Stop();
        QVERIFY(!timer.Fire());
        QCOMPARE(ticks, 1);
    }

    void aManualClockStandsInForEveryTimerWhileItLives()
    {
        QVERIFY(dynamic_cast<Kit::DispatcherTimer *>(Kit::CreateDispatcherTimer().get()));
        {
            Kit::ManualClock clock;
            auto timer = Kit::CreateDispatcherTimer();
            QVERIFY(dynamic_cast<Kit::ManualTimer *>(timer.get()));
            QCOMPARE(clock.Timers().size(), 1u);
            {
                Kit::ManualClock inner;
                QCOMPARE(inner.Timers().size(), 0u);
                auto innerTimer = Kit::CreateDispatcherTimer();
                QCOMPARE(inner.Timers().size(), 1u);
            }
            QVERIFY(dynamic_cast<Kit::ManualTimer *>(Kit::CreateDispatcherTimer().get()));
            timer.reset();
            QCOMPARE(clock.Timers().size(), 0u);
        }
        QVERIFY(dynamic_cast<Kit::DispatcherTimer *>(Kit::CreateDispatcherTimer().get()));
    }

    void advancingTicksEachTimerOncePerIntervalInTimeOrder()
    {
        Kit::ManualClock clock;
        QStringList ticks;
        auto second = Kit::CreateDispatcherTimer();
        auto oneAndAHalf = Kit::CreateDispatcherTimer();
        auto stopped = Kit::CreateDispatcherTimer();
        second->SetInterval(TimeSpan::FromSeconds(1));
        oneAndAHalf->SetInterval(TimeSpan::FromMilliseconds(1500));
        stopped->SetInterval(TimeSpan::FromMilliseconds(100));
        const auto s1 = second->Tick().Subscribe([&] { ticks << u"1s@%1"_s.arg(clock.Now().TotalSeconds()); });
        const auto s2 = oneAndAHalf->Tick().Subscribe([&] { ticks << u"1.5s@%1"_s.arg(clock.Now().TotalSeconds()); });
        const auto s3 = stopped->Tick().Subscribe([&] { ticks << u"stopped"_s; });
        second->Start();
        oneAndAHalf->Start();

        clock.Advance(TimeSpan::FromMilliseconds(2500));
        QCOMPARE(ticks, (QStringList{u"1s@1"_s, u"1.5s@1.5"_s, u"1s@2"_s}));
        ticks.clear();
        // Due together: the timer made first ticks first.
        clock.Advance(TimeSpan::FromMilliseconds(500));
        QCOMPARE(ticks, (QStringList{u"1s@3"_s, u"1.5s@3"_s}));
    }

    void aTimerStartedByATickCountsFromThatMoment()
    {
        Kit::ManualClock clock;
        auto first = Kit::CreateDispatcherTimer();
        auto follower = Kit::CreateDispatcherTimer();
        first->SetInterval(TimeSpan::FromSeconds(1));
        follower->SetInterval(TimeSpan::FromSeconds(1));
        QList<double> followerTicks;
        const auto s1 = first->Tick().Subscribe([&] {
            first->Stop();
            follower->Start();
        });
        const auto s2 = follower->Tick().Subscribe([&] { followerTicks << clock.Now().TotalSeconds(); });
        first->Start();
        clock.Advance(TimeSpan::FromSeconds(4));
        QCOMPARE(followerTicks, (QList<double>{2, 3, 4}));
    }
};

KORVANE_TEST_MAIN(TestTimers)
#include "tst_timers.moc"
