/*
 * Tests the kit's Event template. Subscribe returns a Subscription that keeps its handler
 * registered until the subscription is reset, unsubscribed or moved from. Raise calls the handlers
 * in the order they subscribed, with the arguments it was given. The cases cover lifetimes in both
 * directions, where a subscription outlives its event or a handler destroys the event mid-raise.
 * They also cover subscriptions changed from inside a running handler.
 */
#include <Kit/Core/Event.h>

#include <TestMain.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

class TestEvent : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handlersRunInSubscriptionOrderWithThePayload()
    {
        Korvane::Kit::Event<int, QString> event;
        QStringList calls;
        const auto first = event.Subscribe([&](int n, const QString &s) { calls << u"first %1 %2"_s.arg(n).arg(s); });
        const auto second = event.Subscribe([&](int n, const QString &s) { calls << u"second %1 %2"_s.arg(n).arg(s); });
        event.Raise(7, u"x"_s);
        event.Raise(8, u"y"_s);
        QCOMPARE(calls, (QStringList{u"first 7 x"_s, u"second 7 x"_s, u"first 8 y"_s, u"second 8 y"_s}));
    }

    void aHandlerStaysExactlyAsLongAsItsSubscription()
    {
        Korvane::Kit::Event<> event;
        int calls = 0;
        // The optional lets the test end the subscription with reset, which removes the handler.
        std::optional<Korvane::Kit::Subscription> subscription = event.Subscribe([&] { ++calls; });
        event.Raise();
        subscription.reset();
        event.Raise();
        QCOMPARE(calls, 1);
        QCOMPARE(event.SubscriberCount(), 0u);

        Korvane::Kit::Subscription moved = event.Subscribe([&] { ++calls; });
        // The move carries the registration over: the handler keeps running until target
        // unsubscribes.
        Korvane::Kit::Subscription target = std::move(moved);
        event.Raise();
        QCOMPARE(calls, 2);
        target.Unsubscribe();
        event.Raise();
        QCOMPARE(calls, 2);
    }

    void aSubscriptionMayOutliveItsEvent()
    {
        Korvane::Kit::Subscription subscription;
        {
            Korvane::Kit::Event<> event;
            subscription = event.Subscribe([] {});
        }
        subscription.Unsubscribe(); // nothing left to remove, and no fault
    }

    void changesDuringARaiseApplyFromTheNextOne()
    {
        Korvane::Kit::Event<> event;
        QStringList calls;
        std::vector<Korvane::Kit::Subscription> added;
        Korvane::Kit::Subscription second;
        const auto first = event.Subscribe([&] {
            calls << u"first"_s;
            // Removing second here stops it within this same raise. The handler added below runs
            // only from the next raise, so the first raise records first alone.
            second.Unsubscribe();
            if (added.empty()) {
                added.push_back(event.Subscribe([&] { calls << u"late"_s; }));
            }
        });
        second = event.Subscribe([&] { calls << u"second"_s; });

        event.Raise();
        QCOMPARE(calls, (QStringList{u"first"_s}));
        calls.clear();
        // Second raise: first runs again, the Unsubscribe on second does nothing more, added is no
        // longer empty, and the late handler now runs.
        event.Raise();
        QCOMPARE(calls, (QStringList{u"first"_s, u"late"_s}));
    }

    void aHandlerMayDestroyTheEventItRunsFrom()
    {
        struct Owner {
            Korvane::Kit::Event<> changed;
        };
        auto owner = std::make_unique<Owner>();
        int later = 0;
        // Resetting owner destroys the event while Raise is still running. The handler subscribed
        // after it is expected not to run, and both subscriptions then outlive the event.
        const auto destroy = owner->changed.Subscribe([&] { owner.reset(); });
        const auto after = owner->changed.Subscribe([&] { ++later; });
        owner->changed.Raise();
        QVERIFY(!owner);
        QCOMPARE(later, 0);
    }
};

KORVANE_TEST_MAIN(TestEvent)
#include "tst_event.moc"
