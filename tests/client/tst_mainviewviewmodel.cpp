/*
 * Tests of MainViewViewModel, the view-model layer over a MockDownloadService, each driven by a
 * hand-advanced ManualClock. They check four things: which commands are enabled for each status,
 * the order of the view model's Status notifications and canExecuteChanged signals, the success
 * toast raised when a download completes, and how the default top-level window is found from the
 * application lifetime. Most tests build their own Download fixture and pass its service into the
 * view model, so the test and the view model drive and watch the same service. Two tests go
 * through the app's service container, and one binds the view model into a QML component.
 */
#include <App.h>
#include <Models/DownloadStatistics.h>
#include <Services/MockDownloadService.h>
#include <ViewModels/MainViewViewModel.h>

#include <Kit/App/AppBuilder.h>
#include <Kit/App/ApplicationLifetime.h>
#include <ManualTimer.h>
#include <Kit/App/QmlEngineSetup.h>
#include <Kit/Core/RelayCommand.h>
#include <Kit/TopLevel/Window.h>
#include <Kit/TopLevel/WindowNotificationManager.h>

#include <TestMain.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::IDownloadService;
using Korvane::Client::Services::MockDownloadService;
using Korvane::Client::ViewModels::MainViewViewModel;
using Korvane::Kit::TimeSpan;

namespace {
// The program's service on hand-driven time: Advance(1 s) is one tick.
struct Download {
    // Advancing this clock fires the timer of any service created while it exists, which is how
    // every test here moves a download forward.
    Korvane::Kit::ManualClock clock;
    // Created after the clock, so the service's default timer runs on it; the view models under
    // test share this same service.
    std::shared_ptr<MockDownloadService> service = std::make_shared<MockDownloadService>();

    // Ticks a download that is already running until it leaves Downloading, then requires
    // Completed; a test must start the download first or the check fails at once.
    void RunToCompletion()
    {
        // Ten ticks is a cap: a run draws chunks of 2 to 3 MiB toward 10 MiB, so it ends on the
        // fourth or fifth tick.
        for (int tick = 0; tick < 10 && service->Status() == DownloadStatus::Downloading; ++tick) {
            clock.Advance(TimeSpan::FromSeconds(1));
        }
        QCOMPARE(service->Status(), DownloadStatus::Completed);
    }
};

// Logs the view model's Status notifications and its commands' can-execute-changed, in order.
void Log(MainViewViewModel &viewModel, QStringList &log)
{
    // Each entry uses the sender's own wording ("changed Status", "Start", ...), so a test can
    // compare the whole sequence in one QCOMPARE.
    QObject::connect(&viewModel, &Korvane::Kit::ObservableObject::propertyChanged, &viewModel,
        [&log](auto *, const Korvane::Kit::PropertyChangedEventArgs &e) { log << u"changed "_s + e.PropertyName(); });
    QObject::connect(viewModel.StartCommand(), &Korvane::Kit::RelayCommand::canExecuteChanged, &viewModel,
        [&log] { log << u"Start"_s; });
    QObject::connect(viewModel.StopCommand(), &Korvane::Kit::RelayCommand::canExecuteChanged, &viewModel,
        [&log] { log << u"Stop"_s; });
    QObject::connect(viewModel.RestartCommand(), &Korvane::Kit::RelayCommand::canExecuteChanged, &viewModel,
        [&log] { log << u"Restart"_s; });
}

// Encodes which commands can execute as three letters, S/T/R for Start, Stop and Restart, with '-'
// where disabled; for example, "S-R" means Start and Restart are enabled.
QString Enablement(MainViewViewModel &viewModel)
{
    return u"%1%2%3"_s.arg(viewModel.StartCommand()->CanExecute() ? u"S"_s : u"-"_s,
                           viewModel.StopCommand()->CanExecute() ? u"T"_s : u"-"_s,
                           viewModel.RestartCommand()->CanExecute() ? u"R"_s : u"-"_s);
}

// A lifetime the view model does not know.
class OtherLifetime final : public Korvane::Kit::IApplicationLifetime
{
};
} // namespace

class TestMainViewViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Connects the log only after construction and checks it stays empty, so reading the initial
    // state and creating the commands must raise no notifications.
    void afterConstructionItMirrorsAFreshService()
    {
        Download download;
        MainViewViewModel viewModel(download.service);
        QStringList log;
        Log(viewModel, log);
        QCOMPARE(viewModel.Status(), DownloadStatus::NotStarted);
        QCOMPARE(viewModel.Statistics(), download.service->Statistics());
        // Restart shows as enabled in every case checked in this file.
        QCOMPARE(Enablement(viewModel), u"S-R"_s);
        QVERIFY(log.isEmpty());
        // Made on first read, then kept.
        QCOMPARE(viewModel.StartCommand(), viewModel.StartCommand());
        QCOMPARE(
            viewModel.property("RestartCommand").value<Korvane::Kit::RelayCommand *>(), viewModel.RestartCommand());
        // With no Kit::Application, the view model still gives a notification manager, but it has
        // no top level.
        QCOMPARE(viewModel.NotificationManager()->TopLevel(), nullptr);
    }

    // The status column holds raw ints cast to DownloadStatus, so out-of-range values can be
    // tested; 0 to 3 follow the row names.
    void commandsAreEnabledByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("enablement");
        QTest::newRow("NotStarted") << 0 << u"S-R"_s;
        QTest::newRow("Downloading") << 1 << u"STR"_s;
        QTest::newRow("Paused") << 2 << u"STR"_s;
        QTest::newRow("Completed") << 3 << u"--R"_s;
        // Any value outside the four members, whether 7 or -1, leaves only Restart enabled, just
        // as Completed does.
        QTest::newRow("beyond the members") << 7 << u"--R"_s;
        QTest::newRow("negative") << -1 << u"--R"_s;
    }

    void commandsAreEnabledByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, enablement);
        Download download;
        MainViewViewModel viewModel(download.service);
        // SetStatus is called directly, without the service, so this checks only the view model's
        // enablement rules.
        viewModel.SetStatus(DownloadStatus(status));
        QCOMPARE(Enablement(viewModel), enablement);
        // CanStart and CanStop must agree with the first and second letters of Enablement.
        QCOMPARE(viewModel.CanStart(), enablement[0] == u'S');
        QCOMPARE(viewModel.CanStop(), enablement[1] == u'T');
    }

    // Start on a running download pauses it, as the service does. The view model then raises its
    // own Status change first, then Start's and Stop's canExecuteChanged, and no signal from
    // Restart.
    void startWhileDownloadingPausesAndTellsStartThenStop()
    {
        Download download;
        MainViewViewModel viewModel(download.service);
        viewModel.StartCommand()->Execute();
        QCOMPARE(viewModel.Status(), DownloadStatus::Downloading);
        QStringList log;
        Log(viewModel, log);
        // Execute ignores its argument here: passing a string gives the same result as passing
        // none.
        viewModel.StartCommand()->Execute(u"ignored"_s);
        QCOMPARE(viewModel.Status(), DownloadStatus::Paused);
        QCOMPARE(log, (QStringList{u"changed Status"_s, u"Start"_s, u"Stop"_s}));
    }

    // Restart passes through NotStarted before Downloading, so each half raises its own Status
    // change and command signals, six entries in all.
    void restartWhileDownloadingStartsAgainFromZero()
    {
        Download download;
        MainViewViewModel viewModel(download.service);
        viewModel.StartCommand()->Execute();
        download.clock.Advance(TimeSpan::FromSeconds(1));
        QVERIFY(viewModel.Statistics()->BytesReceived() > 0);

        QStringList log;
        Log(viewModel, log);
        QList<DownloadStatus> statuses;
        // Records the status read inside each StatusChanged, which shows that both intermediate
        // states are visible to listeners.
        connect(&viewModel, &MainViewViewModel::StatusChanged, this, [&] { statuses << viewModel.Status(); });
        viewModel.RestartCommand()->Execute();
        QCOMPARE(statuses, (QList<DownloadStatus>{DownloadStatus::NotStarted, DownloadStatus::Downloading}));
        QCOMPARE(log, (QStringList{u"changed Status"_s, u"Start"_s, u"Stop"_s, u"changed Status"_s, u"Start"_s,
                                   u"Stop"_s}));
        // The figures read as zero right after Restart because the restarted download has not
        // ticked yet.
        QCOMPARE(viewModel.Statistics()->BytesReceived(), 0);
        QCOMPARE(viewModel.Statistics()->ProgressPercentage(), 0.0);
        QCOMPARE(viewModel.Statistics()->Remaining(), TimeSpan::Zero());
    }

    // A tick replaces the figures inside the same Statistics object. The view model raises
    // nothing, even though BytesReceived grew.
    void progressWithTheSameRecordChangesNothingHere()
    {
        Download download;
        MainViewViewModel viewModel(download.service);
        viewModel.StartCommand()->Execute();
        QStringList log;
        Log(viewModel, log);
        download.clock.Advance(TimeSpan::FromSeconds(1));
        QVERIFY(viewModel.Statistics()->BytesReceived() > 0);
        QVERIFY(log.isEmpty());
    }

    // A view model built after the service was paused starts in Paused rather than NotStarted,
    // with all three commands enabled.
    void aViewModelOfAPausedServiceCopiesItsStatus()
    {
        Download download;
        download.service->Start();
        download.service->Pause();
        MainViewViewModel viewModel(download.service);
        QCOMPARE(viewModel.Status(), DownloadStatus::Paused);
        QCOMPARE(Enablement(viewModel), u"STR"_s);
    }

    // The toast goes to the notification manager of the desktop lifetime's main window, which the
    // view model finds without being told.
    void eachCompletionShowsOneToastInTheMainWindow()
    {
        Download download;
        Korvane::Kit::Application application;
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        // A Kit::Window is used here so the test can take the window's own NotificationManager and
        // compare it with the view model's.
        lifetime->SetMainWindow(std::make_unique<Korvane::Kit::Window>());
        auto *window = qobject_cast<Korvane::Kit::Window *>(lifetime->MainWindow());
        application.SetApplicationLifetime(std::move(lifetime));

        MainViewViewModel viewModel(download.service);
        // Taken after the view model is built; the view model must point at this same manager.
        Korvane::Kit::WindowNotificationManager *toasts = window->NotificationManager();
        QVERIFY(toasts);
        QCOMPARE(toasts, viewModel.NotificationManager());

        // Counts toasts through the model's rowsInserted, which catches each toast as it appears,
        // even one that has already expired.
        QSignalSpy shown(toasts, &QAbstractItemModel::rowsInserted);
        viewModel.StartCommand()->Execute();
        download.RunToCompletion();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(toasts->rowCount(), 1);
        const Korvane::Kit::Notification &toast = toasts->At(0);
        QCOMPARE(toast.Title, u"更新完成"_s);
        QCOMPARE(toast.Message, u"已更新到最新版本，版本号：11.2.6"_s);
        QCOMPARE(toast.Type, Korvane::Kit::NotificationType::Success);
        // TimeSpan counts 100 ns ticks, so 50,000,000 ticks is 5 s.
        QCOMPARE(toast.Expiration, TimeSpan(50'000'000));
        QCOMPARE(Enablement(viewModel), u"--R"_s);

        // A second run from Completed must raise a second toast: one toast per completion, not one
        // per view model.
        viewModel.RestartCommand()->Execute();
        download.RunToCompletion();
        QCOMPARE(shown.count(), 2);
        // The toasts go by themselves after five seconds, on the same clock as the download.
        download.clock.Advance(TimeSpan::FromMilliseconds(4999));
        // The first toast was shown at least four seconds earlier and has already expired, so the
        // one row left is the second toast.
        QCOMPARE(toasts->rowCount(), 1);
        download.clock.Advance(TimeSpan::FromMilliseconds(1));
        QCOMPARE(toasts->rowCount(), 0);
    }

    // A null Version still yields a toast; the version text after the colon is simply left empty.
    void withoutAVersionTheMessageEndsAtTheColon()
    {
        Download download;
        Korvane::Kit::Application application;
        auto lifetime = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        // The main window is a plain QQuickWindow, not a Kit::Window, yet the view model still has
        // a notification manager that receives the toast.
        lifetime->SetMainWindow(std::make_unique<QQuickWindow>());
        application.SetApplicationLifetime(std::move(lifetime));
        MainViewViewModel viewModel(download.service);

        // The download is started on the service directly, not through a command. The toast still
        // appears because the view model listens to the service itself.
        download.service->Statistics()->SetVersion(QVariant());
        download.service->Start();
        download.RunToCompletion();
        QCOMPARE(viewModel.NotificationManager()->rowCount(), 1);
        QCOMPARE(viewModel.NotificationManager()->At(0).Message, u"已更新到最新版本，版本号："_s);
    }

    // Walks every case ResolveDefaultTopLevel handles: a missing application, lifetime or window,
    // each lifetime kind, and a lifetime it does not recognise, which resolves to nullptr.
    void theDefaultTopLevelComesFromTheLifetime()
    {
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr); // no application
        Korvane::Kit::Application application;
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr); // no lifetime

        auto desktop = std::make_unique<Korvane::Kit::ClassicDesktopStyleApplicationLifetime>();
        auto *desktopLifetime = desktop.get();
        application.SetApplicationLifetime(std::move(desktop));
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr); // no main window yet
        desktopLifetime->SetMainWindow(std::make_unique<QQuickWindow>());
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), desktopLifetime->MainWindow());

        // Installing a new lifetime replaces the desktop one, so its main window no longer counts.
        auto singleView = std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>();
        auto *singleViewLifetime = singleView.get();
        application.SetApplicationLifetime(std::move(singleView));
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr); // no view
        QQuickWindow host;
        // A view that has no parent item belongs to no window, so there is still no top level.
        singleViewLifetime->SetMainView(std::make_unique<QQuickItem>());
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr); // a view in no window
        // Once the view sits under the host's content item, the resolved top level is the host
        // window itself.
        singleViewLifetime->MainView()->setParentItem(host.contentItem());
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), &host);
        // Drops the view while host, its visual parent, is still alive.
        singleViewLifetime->SetMainView(nullptr);

        // OtherLifetime adds nothing to IApplicationLifetime, so it is neither known kind and
        // resolves to nullptr.
        application.SetApplicationLifetime(std::make_unique<OtherLifetime>());
        QCOMPARE(MainViewViewModel::ResolveDefaultTopLevel(), nullptr);
    }

    // Builds the real App with a single-view lifetime and resolves from its container.
    void twoResolutionsShareOneService()
    {
        auto builder = Korvane::Kit::AppBuilder::Configure<App>();
        builder.SetupWithLifetime(std::make_unique<Korvane::Kit::SingleViewApplicationLifetime>());
        const auto first = App::Services()->GetRequiredService<MainViewViewModel>();
        const auto second = App::Services()->GetRequiredService<MainViewViewModel>();
        // Each resolution creates a new view model.
        QVERIFY(first != second);
        QCOMPARE(first->Statistics(), second->Statistics());
        // All view models wrap the one IDownloadService from the container and share its
        // Statistics record.
        QCOMPARE(App::Services()->GetRequiredService<IDownloadService>()->Statistics(), first->Statistics());
        first->StartCommand()->Execute();
        QCOMPARE(second->Status(), DownloadStatus::Downloading);
    }

    // Destroying the view model must leave the service with no subscriber on any of its three
    // events.
    void aViewModelThatIsGoneHearsNothingMore()
    {
        Download download;
        auto viewModel = std::make_unique<MainViewViewModel>(download.service);
        // Construction subscribes exactly once to StatusChanged.
        QCOMPARE(download.service->StatusChanged().SubscriberCount(), 1u);
        viewModel.reset();
        QCOMPARE(download.service->ProgressChanged().SubscriberCount(), 0u);
        QCOMPARE(download.service->StatusChanged().SubscriberCount(), 0u);
        QCOMPARE(download.service->DownloadCompleted().SubscriberCount(), 0u);
        download.service->Start();
        // Running to completion after the reset must not reach the destroyed view model; this
        // includes the completion that would raise a toast.
        download.RunToCompletion();
    }

    // Checks that QML can read Status, the Statistics properties and a command's canExecute, and
    // can call Execute; the bindings must update as the service changes.
    void qmlSeesStatusStatisticsAndCommands()
    {
        Download download;
        MainViewViewModel viewModel(download.service);
        QQmlEngine engine;
        // The QML imports Korvane.Client and uses MainViewViewModel and DownloadStatus, so it
        // compiles only after this engine setup has run.
        Korvane::Kit::ConfigureQmlEngine(engine);
        QQmlComponent component(&engine);
        component.setData("import QtQml\nimport Korvane.Client\n"
                          "QtObject { required property MainViewViewModel vm\n"
                          "  property bool downloading: vm.Status === DownloadStatus.Downloading\n"
                          "  property bool canStop: vm.StopCommand.canExecute\n"
                          "  property string version: vm.Statistics.Version\n"
                          "  property double received: vm.Statistics.BytesReceivedInMB\n"
                          "  function start() { vm.StartCommand.Execute() } }",
                          QUrl(u"qrc:/TestViewModelBindings.qml"_s));
        // vm is a required property, so it must be given at creation; without it, create fails and
        // root is null.
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{u"vm"_s, QVariant::fromValue(&viewModel)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        // The service's default Version is "11.2.6", and it is readable through the Statistics
        // property.
        QCOMPARE(root->property("version").toString(), u"11.2.6"_s);
        QCOMPARE(root->property("downloading").toBool(), false);
        QCOMPARE(root->property("canStop").toBool(), false);
        QMetaObject::invokeMethod(root.get(), "start");
        QCOMPARE(root->property("downloading").toBool(), true);
        QCOMPARE(root->property("canStop").toBool(), true);
        download.clock.Advance(TimeSpan::FromSeconds(1));
        QCOMPARE(root->property("received").toDouble(), viewModel.Statistics()->BytesReceivedInMB());
        // After one tick at least one chunk has been received, and every chunk is at least 2 MiB,
        // so BytesReceivedInMB is at least 2.0.
        QVERIFY(root->property("received").toDouble() >= 2.0);
    }
};

KORVANE_TEST_MAIN(TestMainViewViewModel)
#include "tst_mainviewviewmodel.moc"
