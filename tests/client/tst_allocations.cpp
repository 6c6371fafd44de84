// Raising a notification must not allocate. This executable replaces the global allocation
// functions with counting ones (AllocationCounter), so every allocation in the process (Qt's
// included) is seen: the C++ operators, and also malloc and its kin, which Qt's containers use,
// except under AddressSanitizer, which needs those for itself.
#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>
#include <ViewModels/MainViewViewModel.h>

#include <Kit/Core/Event.h>
#include <ManualTimer.h>
#include <Kit/Core/RelayCommand.h>

#include <AllocationCounter.h>
#include <TestMain.h>

namespace {
// Counts the allocations made since it was made.
class AllocationCount
{
public:
    [[nodiscard]] long Value() const { return long(Korvane::Testing::AllocationCount() - m_start); }

private:
    std::uint64_t m_start = Korvane::Testing::AllocationCount();
};

// Hands out the same chunk every time.
class FixedRandom final : public Korvane::Kit::IRandom
{
public:
    qint64 Next(qint64 minInclusive, qint64) override { return minInclusive; }
};
} // namespace

using namespace Qt::StringLiterals;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Client::Services::DownloadStatus;

class TestAllocations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void theCounterSeesAllocations()
    {
        AllocationCount count;
        const auto object = std::make_unique<QObject>();
        QVERIFY(count.Value() >= 2); // the object and its private part
    }

    void writingFiguresWithListenersAllocatesNothing()
    {
        DownloadStatistics record;
        int changing = 0;
        int changed = 0;
        int notify = 0;
        connect(&record, &Korvane::Kit::ObservableObject::propertyChanging, this, [&] { ++changing; });
        connect(&record, &Korvane::Kit::ObservableObject::propertyChanged, this, [&] { ++changed; });
        connect(&record, &DownloadStatistics::BytesReceivedChanged, this, [&] { ++notify; });
        connect(&record, &DownloadStatistics::SpeedChanged, this, [&] { ++notify; });
        const QVariant version(u"11.2.6"_s);
        record.SetBytesReceived(-1); // the first notification fills the shared tables
        changing = changed = notify = 0;

        AllocationCount count;
        for (int i = 0; i < 100; ++i) {
            record.SetBytesReceived(i);
            record.SetSpeed(i * 0.5);
            record.SetRemaining(Korvane::Kit::TimeSpan(i));
            record.SetVersion(version);
        }
        QCOMPARE(count.Value(), 0);
        QCOMPARE(notify, 199);
        QCOMPARE(changed, 2 * 100 + 99 + 99 + 1);
        QCOMPARE(changing, changed);
    }

    void raisingAKitEventAllocatesNothing()
    {
        Korvane::Kit::Event<DownloadStatistics *> event;
        DownloadStatistics record;
        int calls = 0;
        std::vector<Korvane::Kit::Subscription> subscriptions;
        for (int i = 0; i < 3; ++i) {
            subscriptions.push_back(event.Subscribe([&](DownloadStatistics *) { ++calls; }));
        }

        AllocationCount count;
        for (int i = 0; i < 100; ++i) {
            event.Raise(&record);
        }
        QCOMPARE(count.Value(), 0);
        QCOMPARE(calls, 300);
    }

    void aTickAndAStatusChangeReachTheViewModelWithoutAllocating()
    {
        auto timer = std::make_unique<Korvane::Kit::ManualTimer>();
        Korvane::Kit::ManualTimer *ticks = timer.get();
        auto service =
            std::make_shared<Korvane::Client::Services::MockDownloadService>(std::move(timer), std::make_unique<FixedRandom>());
        Korvane::Client::ViewModels::MainViewViewModel viewModel(service);
        int canExecuteChanged = 0;
        connect(viewModel.StartCommand(), &Korvane::Kit::RelayCommand::canExecuteChanged, this,
            [&] { ++canExecuteChanged; });
        connect(viewModel.StopCommand(), &Korvane::Kit::RelayCommand::canExecuteChanged, this,
            [&] { ++canExecuteChanged; });
        service->Start();

        AllocationCount count;
        ticks->Fire();
        service->Pause();
        service->Start();
        QCOMPARE(count.Value(), 0);
        QCOMPARE(service->Statistics()->BytesReceived(), 0x200000);
        QCOMPARE(viewModel.Status(), DownloadStatus::Downloading);
        QCOMPARE(canExecuteChanged, 2 + 2 + 2);
    }
};

KORVANE_TEST_MAIN(TestAllocations)
#include "tst_allocations.moc"
