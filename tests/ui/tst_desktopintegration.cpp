/*
 * Runs the real program in its window against a private session bus, with DesktopListener standing
 * in for the dock and the notification service. The tests check that nothing joins the bus before
 * a download starts, the order of launcher-entry updates over pause, completion, restart and stop,
 * that desktop notifications come only while the window is not active, and that a notification's
 * action opens the saved file's folder. Time moves only when a test ticks it, one second per Tick.
 * The bus is started once in initTestCase and shared by every test.
 */
#include <App.h>
#include <Program.h>
#include <ViewModels/MainViewViewModel.h>
#include <Views/MainView.h>
#include <Views/MainWindow.h>

#include <Kit/TopLevel/WindowNotificationManager.h>

#include <FaultyHttpServer.h>
#include <LiveProgram.h>
#include <OpenedUrls.h>
#include <PrivateSessionBus.h>
#include <TestMain.h>

#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QRasterWindow>

#include <algorithm>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::ViewModels::MainViewViewModel;
using Korvane::Client::Views::MainView;
using Korvane::Client::Views::MainWindow;
using Korvane::Kit::TimeSpan;
using Korvane::Testing::DesktopListener;

namespace {

// The real program in its shown window, on hand-driven time.
class Program : public Korvane::Testing::LiveProgram
{
public:
    // Each tick moves the program's hand-driven clock by one second, which is when the simulated
    // download advances.
    void Tick() { Clock().Advance(TimeSpan::FromSeconds(1)); }
    void RunToCompletion()
    {
        // Stops once completed, so at most six ticks; the comparison after it fails if six seconds
        // were not enough.
        for (int tick = 0; tick < 6 && vm->Status() != DownloadStatus::Completed; ++tick) {
            Tick();
        }
        QCOMPARE(vm->Status(), DownloadStatus::Completed);
    }
    // The last toast shown in the window.
    [[nodiscard]] const Korvane::Kit::Notification &Toast() const
    {
        const auto *manager = vm->NotificationManager();
        // The newest toast is the manager's last row, so this is only meaningful once a toast has
        // been shown.
        return manager->At(manager->rowCount() - 1);
    }
};

// Every launcher-entry update must name this URI; Visible and Progress are keys of an update's
// properties.
const QString AppUri = u"application://com.korvane.Client.desktop"_s;
const QString Visible = u"progress-visible"_s;
const QString Progress = u"progress"_s;

} // namespace

class TestDesktopIntegration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        // Started once for the test case; every listener and program afterwards connects to this
        // daemon.
        QVERIFY2(m_bus.Start(error), qPrintable(error));
    }

    // Runs first, while nothing in the process has connected to the session bus.
    void theBusIsLeftAloneUntilTheDownloadRuns()
    {
        DesktopListener dock(m_bus.Address(), DesktopListener::Role::LauncherEntryOnly);
        Program program;
        QTRY_VERIFY(program.window->isActive());
        // The extra 50 ms gives a connection made on start-up time to register before the check.
        QTest::qWait(50);
        // No other client means the program has not touched the session bus yet.
        QCOMPARE(dock.OtherClients(), QStringList());

        program.Click(program.view->StartButton());
        // Starting the download sends the first update: progress 0 and visible.
        QTRY_COMPARE(dock.updates.size(), 1u);
        QCOMPARE(dock.updates[0].appUri, AppUri);
        QCOMPARE(dock.updates[0].properties, (QVariantMap{{Progress, 0.0}, {Visible, true}}));
        // The one other client now on the bus is the program.
        QCOMPARE(dock.OtherClients().size(), 1);
    }

    void theDockShowsProgressOnlyWhileDownloading()
    {
        DesktopListener dock(m_bus.Address(), DesktopListener::Role::LauncherEntryOnly);
        Program program;
        program.Click(program.view->StartButton());
        program.Tick();
        program.Click(program.view->StartButton()); // pause
        program.Tick();
        program.Click(program.view->StartButton()); // resume
        program.RunToCompletion();
        program.Click(program.view->RestartButton());
        program.Tick();
        program.Click(program.view->StopButton());

        // Shown, hidden while paused, shown again, rising to the whole, hidden when complete;
        // shown for the restarted run and hidden when stopped.
        const auto seen = [&dock] {
            QStringList seen;
            for (const DesktopListener::LauncherUpdate &update : dock.updates) {
                if (update.properties.contains(Visible)) {
                    seen << (update.properties[Visible].toBool() ? u"shown"_s : u"hidden"_s);
                }
                if (update.properties.value(Progress) == 1.0) {
                    seen << u"whole"_s;
                }
            }
            return seen;
        };
        // QTRY because signals arrive asynchronously over the bus.
        QTRY_COMPARE(seen(), (QStringList{u"shown"_s, u"hidden"_s, u"shown"_s, u"whole"_s, u"hidden"_s,
                                 u"shown"_s, u"hidden"_s}));
        // Within a run the progress only rises, and stays from 0 to 1.
        double last = -1;
        for (const DesktopListener::LauncherUpdate &update : dock.updates) {
            QCOMPARE(update.appUri, AppUri);
            if (!update.properties.contains(Progress)) {
                continue;
            }
            const double progress = update.properties[Progress].toDouble();
            QVERIFY(progress >= 0 && progress <= 1);
            if (!update.properties.contains(Visible)) {
                QVERIFY2(progress > last, qPrintable(u"%1 after %2"_s.arg(progress).arg(last)));
            }
            last = progress;
        }
    }

    void aCompletionOutOfSightAlsoReachesTheDesktop()
    {
        DesktopListener desktop(m_bus.Address(), DesktopListener::Role::AlsoNotificationService);
        Program program;
        QTRY_VERIFY(program.window->isActive());

        // In sight: the toast only. The restart's update comes after anything the completion sent.
        program.Click(program.view->StartButton());
        program.RunToCompletion();
        program.Click(program.view->RestartButton());
        // Counts updates that show progress; a count of 2 means the restarted run's update has
        // arrived, so whatever the completion sent has arrived too and zero notifications is
        // final.
        const auto timesShown = [&desktop] {
            return std::count_if(desktop.updates.begin(), desktop.updates.end(),
                [](const DesktopListener::LauncherUpdate &update) { return update.properties.value(Visible).toBool(); });
        };
        QTRY_COMPARE(timesShown(), 2);
        QCOMPARE(desktop.notifications.size(), 0u);

        // Another window is active: the desktop gets the toast's title and message as well.
        QRasterWindow other;
        other.show();
        other.requestActivate();
        // Another window now has focus, which is what makes the program send desktop notifications
        // as well as the toast.
        QTRY_VERIFY(!program.window->isActive());
        // Completes the run started by the restart above.
        program.RunToCompletion();
        QTRY_COMPARE(desktop.notifications.size(), 1u);
        const DesktopListener::Notification &sent = desktop.notifications[0];
        QCOMPARE(sent.summary, program.Toast().Title);
        QCOMPARE(sent.body, program.Toast().Message);
        QCOMPARE(sent.body, u"已更新到最新版本，版本号：11.2.6"_s);
        QCOMPARE(sent.appName, u"Korvane Client"_s);
        QCOMPARE(sent.icon, u"com.korvane.Client"_s);
        // Without a saved file there is no folder to offer, hence no actions.
        QCOMPARE(sent.actions, QStringList()); // the simulated download saves no file
        QCOMPARE(sent.hints, (QVariantMap{{u"category"_s, u"transfer.complete"_s},
                                 {u"desktop-entry"_s, u"com.korvane.Client"_s}}));
    }

    // A real download that saved its file while the window was out of sight: the desktop's
    // notification offers to open the folder, and picking that opens it (a file URL of the
    // folder, here with characters a URL treats specially).
    void theNotificationOpensTheSavedFilesFolder()
    {
        DesktopListener desktop(m_bus.Address(), DesktopListener::Role::AlsoNotificationService);
        Korvane::Testing::FaultyHttpServer server(QByteArray(4096, 'k'));
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        // The space, '#' and '%' in the name must be encoded in the URL, or the opened URL would
        // not equal QUrl::fromLocalFile(output) below.
        const QString output = directory.filePath(u"out #2 50%"_s);
        Korvane::Client::Program::UseUpdateSource(Korvane::Client::Services::Update::UpdateSource { feed, {}, output });
        // The guard puts the simulated download back even when a check returns from this test
        // early.
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });
        OpenedUrls opened;

        Program program;
        // Waits for the program to be ready to start the download from the feed before focus moves
        // away.
        QTRY_VERIFY(program.view->StartButton()->isEnabled());
        QRasterWindow other;
        other.show();
        other.requestActivate();
        QTRY_VERIFY(!program.window->isActive());
        program.Click(program.view->StartButton());
        // A real transfer over the local server, so it gets up to 20 s instead of the default
        // timeout.
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Completed, 20000);
        QTRY_COMPARE(desktop.notifications.size(), 1u);
        QCOMPARE(desktop.notifications[0].body, u"已更新到最新版本，版本号：12.0.1"_s);
        QCOMPARE(desktop.notifications[0].actions, (QStringList{u"open-folder"_s, u"Open folder"_s}));
        QVERIFY(opened.urls.isEmpty());

        // Id 1 is what this listener answered to the program's first Notify call.
        desktop.InvokeAction(1, u"open-folder"_s);
        // OpenedUrls stands in for the desktop's file handler, so the folder's URL is recorded
        // instead of opened.
        QTRY_COMPARE(opened.urls, QList { QUrl::fromLocalFile(output) });
    }

private:
    // The daemon lives as long as the test object and is stopped when it goes.
    Korvane::Testing::PrivateSessionBus m_bus;
};

KORVANE_TEST_MAIN(TestDesktopIntegration)
#include "OpenedUrls.h"
#include "tst_desktopintegration.moc"
