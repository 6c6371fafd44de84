/*
 * Runs the real program through a long seeded random sequence of clicks, key presses, clock ticks,
 * theme changes and direct download-service calls, and checks the program's state after each
 * action. The test slot reads the seed and action count from the environment and looks up the
 * named controls. It then installs a message handler that counts Qt warnings, and each step picks
 * one of thirteen action kinds, processes pending events and asks Broken for a description of any
 * violated invariant. A non-empty description or a counted warning ends the loop and fails the
 * test with the step, the action's name and the seed. The handler and the loop share the counters
 * in the anonymous namespace, so the handler is installed just before the loop and put back after
 * it.
 */
#include <App.h>
#include <Models/DownloadStatistics.h>
#include <Services/IDownloadService.h>
#include <ViewModels/MainViewViewModel.h>
#include <Views/MainWindow.h>

#include <Kit/TopLevel/WindowNotificationManager.h>

#include <LiveProgram.h>
#include <TestMain.h>

#include <QQuickItem>

#include <random>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::IDownloadService;
using Korvane::Client::ViewModels::MainViewViewModel;
using Korvane::Client::Views::MainWindow;
using Korvane::Kit::TimeSpan;

namespace {

// Warnings and errors Qt reports while the monkey plays, passed on to the handler before.
int s_messages = 0;
QString s_lastMessage;
QtMessageHandler s_previousHandler = nullptr;

// Counts every message above debug and info level and keeps the text of the latest one, then
// forwards the message so it still reaches the handler that was installed before.
void CountingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        ++s_messages;
        s_lastMessage = message;
    }
    s_previousHandler(type, context, message);
}

} // namespace

// A seeded monkey: the real App and window, time on a manual clock, and a long run of random
// clicks, keys, theme changes, ticks and service calls in any order, with the program's
// invariants checked after every one.
//   KORVANE_MONKEY_SEED=<n>     replays a run (a failing run prints its seed)
//   KORVANE_MONKEY_ACTIONS=<n>  how many actions (default 3,000; `make soak` plays 100,000)
class TestMonkey : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void invariantsHoldAfterEveryAction()
    {
        const quint64 seed = qEnvironmentVariableIsSet("KORVANE_MONKEY_SEED")
            ? qEnvironmentVariable("KORVANE_MONKEY_SEED").toULongLong()
            : std::random_device()();
        const int actions = qEnvironmentVariableIsSet("KORVANE_MONKEY_ACTIONS")
            ? qEnvironmentVariableIntValue("KORVANE_MONKEY_ACTIONS")
            : 3'000;
        qInfo("monkey seed %llu, %d actions (replay: KORVANE_MONKEY_SEED=%llu)", seed, actions, seed);
        std::mt19937_64 random(seed);
        // Gives a value in [0, n); for example below(13) yields 0 to 12, one per action kind. n
        // must be positive.
        const auto below = [&random](int n) { return int(random() % quint64(n)); };

        // Every timer the program makes is one of its clock's.
        Korvane::Testing::LiveProgram program;
        Korvane::Kit::ManualClock &clock = program.Clock();
        MainWindow *window = program.window;
        MainViewViewModel *vm = program.vm;
        const std::shared_ptr<IDownloadService> service = App::Services()->GetRequiredService<IDownloadService>();
        Korvane::Kit::Application &app = *program.app;

        QQuickItem *start = program.TryFind(u"StartButton"_s);
        QQuickItem *stop = program.TryFind(u"StopButton"_s);
        QQuickItem *restart = program.TryFind(u"RestartButton"_s);
        QQuickItem *themeToggle = program.TryFind(u"ThemeToggleButton"_s);
        QQuickItem *bar = program.TryFind(u"Bar"_s);
        QQuickItem *captionButtons = program.TryFind(u"captionButtons"_s);
        // Stops the test before any control pointer is dereferenced if a control could not be
        // found.
        QVERIFY(start && stop && restart && themeToggle && bar && captionButtons);

        // The scene point is rounded to whole pixels, because QTest clicks take integer window
        // coordinates.
        const auto click = [window](QPointF at) { QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint()); };
        // Maps the item's centre to scene coordinates, so a click lands on the control wherever
        // the layout has placed it.
        const auto middle = [](QQuickItem *item) {
            return item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        };
        const Qt::Key keys[] = { Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Space, Qt::Key_Return, Qt::Key_Escape,
            Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down };
        const char *const names[] = { "click Start", "click Stop", "click Restart", "click the theme toggle",
            "click anywhere", "press a key", "tick", "let time pass", "service Start", "service Pause",
            "service Stop", "set the theme", "let the window draw" };
        // The count comes from names, and names[kind] labels a failure, so each switch case index
        // must match its entry in names.
        constexpr int Kinds = int(std::size(names));

        s_messages = 0;
        s_previousHandler = qInstallMessageHandler(CountingHandler);
        // The guard puts the earlier handler back on every way out of the slot, including the
        // return made by QFAIL.
        const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(s_previousHandler); });
        QString failure;
        int step = 0;
        int kind = 0;
        // The loop stops after the first failing action. Because step is incremented after that
        // action, it reads as a count: a failure on the first action reports "action 1".
        for (; step < actions && failure.isEmpty(); ++step) {
            kind = below(Kinds);
            switch (kind) {
            case 0:
                click(middle(start));
                break;
            case 1:
                click(middle(stop));
                break;
            case 2:
                click(middle(restart));
                break;
            case 3:
                click(middle(themeToggle));
                break;
            case 4: {
                // Anywhere but the caption buttons, which would close or minimise the window.
                const QRectF caption = captionButtons->mapRectToScene(
                    QRectF(0, 0, captionButtons->width(), captionButtons->height()));
                QPointF at;
                // Redraws random points until one falls outside the caption buttons' area, grown
                // by 2 pixels on each side.
                do {
                    at = QPointF(below(window->width()), below(window->height()));
                } while (caption.adjusted(-2, -2, 2, 2).contains(at));
                click(at);
                break;
            }
            case 5:
                QTest::keyClick(window, keys[below(int(std::size(keys)))]);
                break;
            case 6:
                // Advancing the manual clock runs any of the program's timers that fall due in
                // that second.
                clock.Advance(TimeSpan::FromSeconds(1));
                break;
            case 7:
                // Advances by anywhere from 0 to 5,999 ms, which can run several timers in one
                // step.
                clock.Advance(TimeSpan::FromMilliseconds(below(6'000)));
                break;
            case 8:
                service->Start();
                break;
            case 9:
                service->Pause();
                break;
            case 10:
                service->Stop();
                break;
            case 11:
                // below(3) picks one of the first three theme variant values.
                app.SetRequestedThemeVariant(Korvane::Kit::Application::ThemeVariant(below(3)));
                break;
            case 12:
                // Waits 0 to 19 ms of real time, which lets the window process its real-time
                // events.
                QTest::qWait(below(20));
                break;
            }
            // Delivers events queued by the action, so the checks see the program after it has
            // reacted.
            QCoreApplication::processEvents();
            failure = Broken(*window, *vm, *start, *stop, *restart, *bar);
            // Warnings are checked only once the state checks pass, so a broken invariant is the
            // failure that gets reported.
            if (failure.isEmpty() && s_messages > 0) {
                failure = u"Qt reported: "_s + s_lastMessage;
            }
        }
        if (!failure.isEmpty()) {
            QFAIL(qPrintable(u"after action %1 (%2) of seed %3: %4 (replay with KORVANE_MONKEY_SEED=%3)"_s.arg(step)
                                 .arg(QString::fromLatin1(names[kind]))
                                 .arg(seed)
                                 .arg(failure)));
        }
    }

private:
    // What is wrong with the program's state, or nothing.
    static QString Broken(const MainWindow &window, const MainViewViewModel &vm, const QQuickItem &start,
        const QQuickItem &stop, const QQuickItem &restart, const QQuickItem &bar)
    {
        // The checks run in order, and the first one that fails gives the result.
        if (!window.isVisible()) {
            return u"the window went away"_s;
        }
        const auto &statistics = *vm.Statistics();
        const qint64 total = statistics.TotalBytesToReceive();
        if (statistics.BytesReceived() < 0 || statistics.BytesReceived() > total) {
            return u"%1 of %2 bytes received"_s.arg(statistics.BytesReceived()).arg(total);
        }
        const double percentage = statistics.ProgressPercentage();
        // Written in negated form so that a NaN percentage also fails the check.
        if (!(percentage >= 0 && percentage <= 100)) {
            return u"progress %1 %"_s.arg(percentage);
        }
        // The same negated form catches a NaN speed.
        if (!(statistics.Speed() >= 0) || statistics.Remaining() < TimeSpan::Zero()) {
            return u"speed %1, time left %2 s"_s.arg(statistics.Speed()).arg(statistics.Remaining().TotalSeconds());
        }
        const double value = bar.property("value").toDouble();
        if (!(value >= 0 && value <= 100)) {
            return u"the bar shows %1"_s.arg(value);
        }
        const DownloadStatus status = vm.Status();
        const bool running = status == DownloadStatus::Downloading || status == DownloadStatus::Paused;
        // Start must be enabled exactly when the status is not Completed, Stop exactly when it is
        // Downloading or Paused, and Restart always.
        if (start.isEnabled() != (status != DownloadStatus::Completed) || stop.isEnabled() != running
            || !restart.isEnabled()) {
            return u"status %1 with Start %2, Stop %3, Restart %4"_s.arg(int(status))
                .arg(start.isEnabled())
                .arg(stop.isEnabled())
                .arg(restart.isEnabled());
        }
        if (status == DownloadStatus::Completed && statistics.BytesReceived() != total) {
            return u"completed with %1 of %2 bytes"_s.arg(statistics.BytesReceived()).arg(total);
        }
        // A window with no notification manager counts as showing zero toasts.
        const int toasts = window.NotificationManager() ? window.NotificationManager()->rowCount() : 0;
        if (toasts > Korvane::Kit::WindowNotificationManager::DefaultMaxItems) {
            return u"%1 toasts at once"_s.arg(toasts);
        }
        // An empty string means every check held.
        return {};
    }
};

KORVANE_TEST_MAIN(TestMonkey)
#include "tst_monkey.moc"
