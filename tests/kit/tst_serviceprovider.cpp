/*
 * Tests a dependency-injection container. Services are registered on a ServiceCollection with a
 * lifetime, BuildServiceProvider turns the collection into a provider, and GetRequiredService
 * resolves a type by constructing it from the types its Dependencies alias names. The Fixture
 * types form a small graph: Consumer needs IClock and IRepository, and Repository needs IClock, so
 * one resolution passes through several layers. The cases check four things: a singleton is one
 * object per provider, made on first request; a transient is new on each request; a given instance
 * serves as the singleton; and a missing registration is reported by name.
 */
#include <Kit/Core/ServiceProvider.h>

#include <TestMain.h>

namespace Fixture {

class IClock
{
public:
    virtual ~IClock() = default;
};

class Clock final : public IClock
{
};

class IRepository
{
public:
    virtual ~IRepository() = default;
};

// Resolved with two injected services, listed in Inject in the same order as the constructor's
// parameters. Both are public so the tests can compare the pointers it received.
class Consumer
{
public:
    using Dependencies = Korvane::Kit::Inject<IClock, IRepository>;
    Consumer(std::shared_ptr<IClock> clock, std::shared_ptr<IRepository> repository)
        : clock(std::move(clock))
        , repository(std::move(repository))
    {
    }
    std::shared_ptr<IClock> clock;
    std::shared_ptr<IRepository> repository;
};

// Takes the clock itself, so resolving it as a transient still reaches the singleton clock; the
// tests downcast to it to read that clock.
class Repository final : public IRepository
{
public:
    using Dependencies = Korvane::Kit::Inject<IClock>;
    explicit Repository(std::shared_ptr<IClock> clock)
        : clock(std::move(clock))
    {
    }
    std::shared_ptr<IClock> clock;
};

} // namespace Fixture

using namespace Fixture;

class TestServiceProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void singletonIsSharedAndTransientIsNew()
    {
        Korvane::Kit::ServiceCollection services;
        // IClock is made once per provider, while IRepository and Consumer are rebuilt on every
        // request; Consumer is registered under its own type, with no interface.
        services.AddSingleton<IClock, Clock>().AddTransient<IRepository, Repository>().AddTransient<Consumer>();
        const auto provider = services.BuildServiceProvider();

        const auto first = provider->GetRequiredService<Consumer>();
        const auto second = provider->GetRequiredService<Consumer>();
        // The two Consumers differ and so do their repositories, yet both hold the same clock, the
        // one GetRequiredService<IClock> returns.
        QVERIFY(first != second);
        QVERIFY(first->repository != second->repository);
        QCOMPARE(first->clock, second->clock);
        QCOMPARE(first->clock, provider->GetRequiredService<IClock>());
        // Injection reaches through transient layers to the one singleton.
        QCOMPARE(std::static_pointer_cast<Repository>(first->repository)->clock, first->clock);
    }

    void aGivenInstanceIsTheSingletonAndIsInjected()
    {
        auto clock = std::make_shared<Clock>();
        Korvane::Kit::ServiceCollection services;
        // The provider hands out this existing object for IClock instead of constructing a Clock,
        // both directly and when injecting it into Repository.
        services.AddSingleton<IClock>(clock).AddTransient<IRepository, Repository>();
        const auto provider = services.BuildServiceProvider();
        QCOMPARE(provider->GetRequiredService<IClock>(), std::shared_ptr<IClock>(clock));
        QCOMPARE(std::static_pointer_cast<Repository>(provider->GetRequiredService<IRepository>())->clock,
                 std::shared_ptr<IClock>(clock));
    }

    void singletonIsMadeAtFirstResolution()
    {
        // Static so the local struct's constructor, which cannot capture, can count; it is
        // initialised once per process.
        static int constructed = 0;
        struct Counted {
            Counted() { ++constructed; }
        };
        Korvane::Kit::ServiceCollection services;
        services.AddSingleton<Counted>();
        const auto provider = services.BuildServiceProvider();
        // Building the provider constructs nothing; two resolutions then construct exactly once.
        QCOMPARE(constructed, 0);
        provider->GetRequiredService<Counted>();
        provider->GetRequiredService<Counted>();
        QCOMPARE(constructed, 1);
    }

    void eachProviderHasItsOwnSingletons()
    {
        Korvane::Kit::ServiceCollection services;
        services.AddSingleton<IClock, Clock>();
        // Two providers built from the same collection each make their own Clock, so the pointers
        // differ.
        QVERIFY(services.BuildServiceProvider()->GetRequiredService<IClock>()
            != services.BuildServiceProvider()->GetRequiredService<IClock>());
    }

    void missingServiceIsReportedWithItsName()
    {
        Korvane::Kit::ServiceCollection services;
        services.AddTransient<IRepository, Repository>().AddTransient<Consumer>(); // IClock is not registered
        const auto provider = services.BuildServiceProvider();

        // GetService answers null for an unregistered type, whereas GetRequiredService throws
        // ServiceResolutionError naming the missing dependency, IClock, rather than the Consumer
        // that was asked for.
        QCOMPARE(provider->GetService<IClock>(), nullptr);
        try {
            provider->GetRequiredService<Consumer>();
            QFAIL("resolving a service with a missing dependency must throw");
        } catch (const Korvane::Kit::ServiceResolutionError &error) {
            QCOMPARE(QString::fromUtf8(error.what()),
                QStringLiteral("No service for type 'Fixture::IClock' has been registered."));
        }
    }
};

KORVANE_TEST_MAIN(TestServiceProvider)
#include "tst_serviceprovider.moc"
