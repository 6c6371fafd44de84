/*
 * Drives the update client's main window through its own controls and checks what a user and a
 * screen reader would see. The checks cover the status table across a simulated run, number and
 * time formats under several locales, and layout under larger fonts and small screens. They also
 * cover theme colours sampled from grabbed images, the keyboard focus order, and real downloads
 * from a local HTTP server that injects faults. Each slot builds a fresh Program, which holds the
 * live app, view model, view and window on a hand-advanced clock, so simulated time moves only
 * when a test calls Tick or Advance. Tests that use a feed call Program::UseUpdateSource before
 * building Program, and a scope guard resets it; locale and font changes are restored the same
 * way, so later slots start from defaults.
 */
#include <App.h>
#include <Program.h>
#include <Services/DownloadReporter.h>
#include <Models/DownloadStatistics.h>
#include <Services/IDownloadService.h>
#include <ViewModels/MainViewViewModel.h>
#include <Views/MainView.h>
#include <Views/MainWindow.h>

#include <Kit/Drawing/TextLine.h>
#include <Kit/Theme/Theme.h>
#include <Kit/TopLevel/WindowNotificationManager.h>

#include <FaultyHttpServer.h>
#include <SilentServer.h>
#include <LiveProgram.h>
#include <OpenedUrls.h>
#include <TestMain.h>

#include <QAccessible>
#include <QDir>
#include <QScopeGuard>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRegularExpression>
#include <QTextLayout>

#include <functional>

using namespace Qt::StringLiterals;
using Korvane::Client::App;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::IDownloadService;
using Korvane::Client::ViewModels::MainViewViewModel;
using Korvane::Client::Views::MainView;
using Korvane::Client::Views::MainWindow;
using Korvane::Kit::TimeSpan;
using Variant = Korvane::Kit::Application::ThemeVariant;

namespace {

using Korvane::Testing::ItemTree;

// The real program in a real window, on hand-driven time: App, services, window and view.
class Program : public Korvane::Testing::LiveProgram
{
public:
    // The base class builds app, view model, view and window; this constructor adds only the theme
    // lookup.
    Program()
    {
        // The Theme singleton comes from the app's QML engine, registered under module
        // "Korvane.Kit" 1.0; the assert stops debug runs here because every use of theme later
        // dereferences it unchecked.
        theme = app->Engine()->singletonInstance<Korvane::Kit::Theme *>(qmlTypeId("Korvane.Kit", 1, 0, "Theme"));
        Q_ASSERT(theme);
    }

    // One tick of the simulated download.
    void Tick() { Clock().Advance(TimeSpan::FromSeconds(1)); }
    // Takes at most six one-second ticks and stops as soon as the view model reports Completed; it
    // stops silently after six ticks, so callers that expect completion compare the status
    // themselves, and a paused run just burns the six ticks.
    void RunToCompletion()
    {
        for (int tick = 0; tick < 6 && vm->Status() != DownloadStatus::Completed; ++tick) {
            Tick();
        }
    }

    // Reached through the service locator and dereferenced without a check; tests write to these
    // statistics to drive the view's bindings directly, without running ticks.
    [[nodiscard]] Korvane::Client::Models::DownloadStatistics &Statistics() const
    {
        return *App::Services()->GetRequiredService<IDownloadService>()->Statistics();
    }

    // The text at the right end of the figures row: the one of the two texts there that shows.
    [[nodiscard]] QString RightEnd() const
    {
        // The remaining-time text and the status text share one slot, and exactly one of them
        // should be visible at a time.
        const QQuickItem *left = view->RemainingTimeTextBlock();
        const QQuickItem *status = Find(u"StatusTextBlock"_s);
        // A marker that matches no expected text, so a step fails with "<both or neither>" in its
        // message instead of reading the wrong item.
        if (left->isVisible() == status->isVisible()) {
            return u"<both or neither>"_s;
        }
        return (left->isVisible() ? left : status)->property("text").toString();
    }

    // The image the start switch shows.
    [[nodiscard]] QString StartImage() const
    {
        // Collects the source of every visible face of the switch; with both faces visible the
        // joined result holds two paths and fails the comparison, and with none it is empty.
        QStringList shown;
        for (const char *content : { "onContent", "offContent" }) {
            const auto *image = view->StartButton()->property(content).value<QQuickItem *>();
            if (image->isVisible()) {
                shown << image->property("source").toString();
            }
        }
        return shown.join(u", "_s);
    }

    // True when the bar's classes list holds "success", the class that turns its fill to the
    // theme's success colour.
    [[nodiscard]] bool HasSuccessClass() const
    {
        return view->Bar()->property("classes").toStringList().contains(u"success"_s);
    }

    // The item with keyboard focus in the window, or null if none has it.
    [[nodiscard]] QQuickItem *FocusItem() const { return window->activeFocusItem(); }

    // Set in the constructor and non-null afterwards in debug runs.
    Korvane::Kit::Theme *theme = nullptr;
};

// Aborts the whole test run through qFatal instead of returning null, so callers can chain calls
// on the result without checks.
QAccessibleInterface *Accessible(QObject *object)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(object);
    if (!interface) {
        qFatal("%s has no accessible interface", object->metaObject()->className());
    }
    return interface;
}

// The visible items of the window whose text property reads `text`.
QList<QQuickItem *> ItemsWithText(const QQuickWindow *window, const QString &text)
{
    // Walks the whole window content tree, so toasts count too; matching is exact, and callers
    // compare the count with 1 to catch duplicates as well as absence.
    QList<QQuickItem *> found;
    for (QQuickItem *item : ItemTree(window->contentItem())) {
        if (item->isVisible() && item->property("text").toString() == text) {
            found << item;
        }
    }
    return found;
}

// The lightest and darkest pixel (by HSL lightness) drawn where `item` is.
std::pair<int, int> LightnessRange(const QImage &image, const QQuickItem *item, qreal dpr)
{
    // The item's rectangle in logical scene coordinates; multiplying by dpr gives pixel
    // coordinates in the grabbed image, e.g. scene x 10 to 30 at dpr 2 scans columns 20 to 59.
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Starting values are the opposite ends of the 0 to 255 lightness scale, so an item with an
    // empty rectangle returns (0, 255), which fails both the light and the dark checks.
    int lightest = 0;
    int darkest = 255;
    for (int y = int(rect.top() * dpr); y < int(rect.bottom() * dpr); ++y) {
        for (int x = int(rect.left() * dpr); x < int(rect.right() * dpr); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            lightest = std::max(lightest, lightness);
            darkest = std::min(darkest, lightness);
        }
    }
    return { lightest, darkest };
}

// Where the text lies in the window: the item's rectangle, and whether its text is wider than it.
struct TextPlace
{
    // The item's text, used in failure messages.
    QString text;
    // The item's rectangle in scene coordinates.
    QRectF rect;
    // Set when the implicit width exceeds the width by more than half a pixel: 100.4 against 100
    // is not clipped, 100.6 is.
    bool clipped;
};

// The visible, non-empty texts of the view (the toasts, drawn over it, are not its own).
QList<TextPlace> TextPlaces(QQuickItem *view)
{
    // Walks only the view's subtree, so items parented elsewhere in the window are left out.
    QList<TextPlace> places;
    for (QQuickItem *item : ItemTree(view)) {
        const QString text = item->property("text").toString();
        // Only text and text-input items count; other items such as buttons may also carry a text
        // property, but their rectangles are not where text is drawn.
        if (!item->isVisible() || text.isEmpty()
            || !(item->inherits("QQuickText") || item->inherits("QQuickTextInput"))) {
            continue;
        }
        // The half-pixel tolerance absorbs rounding between implicit and laid-out widths.
        places << TextPlace { text, item->mapRectToScene(QRectF(0, 0, item->width(), item->height())),
            item->implicitWidth() > item->width() + 0.5 };
    }
    return places;
}

} // namespace

// Each slot builds its own Program and tears it down on return; slots ending in _data supply the
// rows that the slot of the same name reads through QFETCH.
class TestMainView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Every row of the status table, reached by clicks as a user would, through a whole run.
    void showsEachStatusAsTheUserDrivesARun()
    {
        // Starts on the simulation, with no feed, so every change comes from clicks and ticks.
        Program program;
        MainView *view = program.view;

        // One row of the table: an action, then the state the whole view must show after it.
        struct Step
        {
            // Printed when a check fails, to name the step.
            const char *name;
            // Runs against whatever state the previous rows left, so the order of the rows
            // matters.
            std::function<void()> act;
            // The view model's status expected after the action.
            DownloadStatus status;
            // Anchored with ^ and $ before matching, so the whole right-end text must fit the
            // pattern.
            QString rightEnd; // a pattern
            // Whether the bar carries the success class.
            bool success;
            // The image path the start switch should show.
            QString image;
            // The start switch's tooltip.
            QString toolTip;
            // Expected enabled states of Stop, Start and Restart, in that order.
            bool stop, start, restart;
        };
        const QString start = u"/Assets/Images/start.png"_s;
        const QString pause = u"/Assets/Images/pause.png"_s;
        // Matches minutes and seconds of two digits each; an hours form such as 1:02:03 would not
        // match.
        const QString left = u"Left：\\d\\d:\\d\\d"_s;
        // "start clicked" expects exactly 00:00 because no tick has run yet; once a tick has run,
        // the time left only has to fit the pattern.
        const Step steps[] = {
            { "before anything", [] {}, DownloadStatus::NotStarted, u"NotStarted"_s, false, start, u"Download"_s, false,
                true, true },
            { "start clicked", [&] { program.Click(view->StartButton()); }, DownloadStatus::Downloading,
                u"Left：00:00"_s, false, pause, u"Pause"_s, true, true, true },
            { "one tick", [&] { program.Tick(); }, DownloadStatus::Downloading, left, false, pause, u"Pause"_s, true,
                true, true },
            { "paused", [&] { program.Click(view->StartButton()); }, DownloadStatus::Paused, u"Paused"_s, false, start,
                u"Download"_s, true, true, true },
            { "paused, time goes by", [&] { program.Tick(); }, DownloadStatus::Paused, u"Paused"_s, false, start,
                u"Download"_s, true, true, true },
            { "resumed", [&] { program.Click(view->StartButton()); }, DownloadStatus::Downloading, left, false, pause,
                u"Pause"_s, true, true, true },
            { "completed", [&] { program.RunToCompletion(); }, DownloadStatus::Completed, u"Completed"_s, true, start,
                u"Download"_s, false, false, true },
            { "disabled start ignores a click", [&] { program.Click(view->StartButton()); }, DownloadStatus::Completed,
                u"Completed"_s, true, start, u"Download"_s, false, false, true },
            { "restarted", [&] { program.Click(view->RestartButton()); }, DownloadStatus::Downloading, u"Left：00:00"_s,
                false, pause, u"Pause"_s, true, true, true },
            { "stopped",
                [&] {
                    // The tick gives the restarted run some progress, so the stop that follows has
                    // something to reset.
                    program.Tick();
                    program.Click(view->StopButton());
                },
                DownloadStatus::NotStarted, u"NotStarted"_s, false, start, u"Download"_s, false, true, true },
        };
        // The action runs before the guard exists, so a crash in it carries no step name; a
        // failing QCOMPARE returns from the slot, the guard's destructor runs, and the step name
        // is printed.
        for (const Step &step : steps) {
            step.act();
            const auto context = qScopeGuard([&] {
                if (QTest::currentTestFailed()) {
                    qInfo("at step \"%s\"", step.name);
                }
            });
            QCOMPARE(program.vm->Status(), step.status);
            // The failure message shows the actual text, which may be the both-or-neither marker.
            QVERIFY2(QRegularExpression(u"^"_s + step.rightEnd + u"$"_s).match(program.RightEnd()).hasMatch(),
                qPrintable(program.RightEnd()));
            QCOMPARE(program.HasSuccessClass(), step.success);
            QCOMPARE(program.StartImage(), step.image);
            QCOMPARE(view->StartButton()->property("toolTipText").toString(), step.toolTip);
            // The switch is checked only while downloading; paused and completed runs show it
            // unchecked.
            QCOMPARE(view->StartButton()->property("checked").toBool(), step.status == DownloadStatus::Downloading);
            QCOMPARE(view->StopButton()->isEnabled(), step.stop);
            QCOMPARE(view->StartButton()->isEnabled(), step.start);
            QCOMPARE(view->RestartButton()->isEnabled(), step.restart);
            // Stop and Restart keep fixed tooltips whatever the status.
            QCOMPARE(view->StopButton()->property("toolTipText").toString(), u"Stop"_s);
            QCOMPARE(view->RestartButton()->property("toolTipText").toString(), u"Resume"_s);
        }
    }

    // Runs one simulated download to its end, then checks the full bar, the toast and its timeout,
    // and a restart.
    void completionShowsTheToastAndAFullSuccessBar()
    {
        Program program;
        program.Click(program.view->StartButton());
        program.RunToCompletion();
        QCOMPARE(program.vm->Status(), DownloadStatus::Completed);

        QQuickItem *bar = program.view->Bar();
        // The bar's value changes at once, but its text and fill colour change through
        // transitions, hence the QTRY forms below.
        QCOMPARE(bar->property("value").toReal(), 100.0);
        QTRY_COMPARE(bar->property("progressText").toString(), u"100%"_s);
        QVERIFY(program.HasSuccessClass());
        // fill is the bar's inner item found by name; its colour must reach the theme's success
        // colour.
        QTRY_COMPARE(program.Find(u"fill"_s)->property("color").value<QColor>(), program.theme->Success());

        // One toast, drawn inside the window, readable by screen readers.
        Korvane::Kit::WindowNotificationManager *manager = program.window->NotificationManager();
        QVERIFY(manager);
        // Exactly one toast, so completion did not post two.
        QCOMPARE(manager->rowCount(), 1);
        // The completion toast's title and message; the message names the same version the header
        // shows.
        const QString title = u"更新完成"_s;
        const QString message = u"已更新到最新版本，版本号：11.2.6"_s;
        // The toast's items are created after the model row, so the title is waited for before it
        // is counted.
        QTRY_COMPARE(ItemsWithText(program.window, title).size(), 1);
        QCOMPARE(ItemsWithText(program.window, message).size(), 1);
        QQuickItem *card = program.Find(u"notification"_s);
        // The card fades in, so its opacity is waited for before its geometry is read.
        QTRY_COMPARE(card->opacity(), 1.0);
        const QRectF cardRect = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        // The whole card lies inside the window.
        QVERIFY(QRectF(0, 0, program.window->width(), program.window->height()).contains(cardRect));
        // Guards against a card that is present but collapsed to a thin strip.
        QVERIFY(cardRect.width() > 100 && cardRect.height() > 30);
        QAccessibleInterface *toast = Accessible(card);
        QCOMPARE(toast->text(QAccessible::Name), title);

        // It goes by itself after five seconds.
        program.Clock().Advance(TimeSpan::FromSeconds(5));
        // On the hand-driven clock the model row goes at once, but the toast's items leave after
        // their own exit, so the title's absence is waited for.
        QCOMPARE(manager->rowCount(), 0);
        QTRY_VERIFY(ItemsWithText(program.window, title).isEmpty());

        // Restart: back to zero, a new run, the bar in its normal colour again.
        program.Click(program.view->RestartButton());
        QCOMPARE(program.vm->Status(), DownloadStatus::Downloading);
        // Read right after the click and before any tick, so the value is exactly 0.
        QCOMPARE(bar->property("value").toReal(), 0.0);
        QVERIFY(!program.HasSuccessClass());
        QTRY_COMPARE(program.Find(u"fill"_s)->property("color").value<QColor>(), program.theme->Accent());
        // Received bytes reset to zero against the 10 MB total of the simulated file.
        QCOMPARE(program.Text(u"AmountTextBlock"_s), u"Downloaded： 0.00 / 10.00 MB"_s);
    }

    // Each row sets the download statistics directly and gives the texts the view must show for
    // them.
    void figuresAndHeaderFormats_data()
    {
        QTest::addColumn<double>("speed");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("remainingTicks");
        QTest::addColumn<QVariant>("version");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("leftText");
        QTest::addColumn<QString>("header");

        // 3,365,273 bytes over 1,048,576 per MB is 3.209..., shown as 3.21; 75 minutes is shown
        // with an hour field as 1:15:00, its hours not zero-padded.
        QTest::newRow("a third in") << 2.5 << qint64(3'365'273) << 75 * TimeSpan::TicksPerMinute
                                    << QVariant(u"11.2.6"_s) << u"Speed：2.50 MB/s"_s
                                    << u"Downloaded： 3.21 / 10.00 MB"_s << u"Left：1:15:00"_s
                                    << u"Korvane 11.2.6 Upgade"_s;
        // A null QVariant version leaves nothing between the two spaces of the header.
        QTest::newRow("nothing yet, no version")
            << 0.0 << qint64(0) << qint64(0) << QVariant() << u"Speed：0.00 MB/s"_s << u"Downloaded： 0.00 / 10.00 MB"_s
            << u"Left：00:00"_s << u"Korvane  Upgade"_s;
        // Speed 2.999 rounds to 3.00 and 10,485,759 bytes to 10.00 MB, while 65.9 seconds shows as
        // 01:05 because the tenths are dropped, not rounded.
        QTest::newRow("fractions dropped")
            << 2.999 << qint64(10'485'759) << (65 * TimeSpan::TicksPerSecond + 9 * TimeSpan::TicksPerSecond / 10)
            << QVariant(u"2"_s) << u"Speed：3.00 MB/s"_s << u"Downloaded： 10.00 / 10.00 MB"_s << u"Left：01:05"_s
            << u"Korvane 2 Upgade"_s;
        // One hour, two minutes and three seconds: the first value with an hour field.
        QTest::newRow("hours shown") << 1.0 << qint64(1'048'576)
                                     << (TimeSpan::TicksPerHour + 2 * TimeSpan::TicksPerMinute
                                            + 3 * TimeSpan::TicksPerSecond)
                                     << QVariant(u"11.2.6"_s) << u"Speed：1.00 MB/s"_s
                                     << u"Downloaded： 1.00 / 10.00 MB"_s << u"Left：1:02:03"_s
                                     << u"Korvane 11.2.6 Upgade"_s;
        // One tick under an hour stays in minutes and seconds, 59:59.
        QTest::newRow("just under an hour")
            << 1.0 << qint64(1'048'576) << (TimeSpan::TicksPerHour - 1) << QVariant(u"11.2.6"_s)
            << u"Speed：1.00 MB/s"_s << u"Downloaded： 1.00 / 10.00 MB"_s << u"Left：59:59"_s << u"Korvane 11.2.6 Upgade"_s;
        // Two days and 51 minutes become 48 hours: days fold into the hour field.
        QTest::newRow("days counted as hours")
            << 1.0 << qint64(1'048'576) << (2 * TimeSpan::TicksPerDay + 51 * TimeSpan::TicksPerMinute)
            << QVariant(u"11.2.6"_s) << u"Speed：1.00 MB/s"_s << u"Downloaded： 1.00 / 10.00 MB"_s
            << u"Left：48:51:00"_s << u"Korvane 11.2.6 Upgade"_s;
    }

    // The statistics are set and the texts read without waiting, so the view's bindings must
    // update synchronously.
    void figuresAndHeaderFormats()
    {
        QFETCH(double, speed);
        QFETCH(qint64, bytes);
        QFETCH(qint64, remainingTicks);
        QFETCH(QVariant, version);

        Program program;
        // The same statistics object the view binds to.
        auto &statistics = program.Statistics();
        statistics.SetSpeed(speed);
        statistics.SetBytesReceived(bytes);
        statistics.SetRemaining(TimeSpan(remainingTicks));
        statistics.SetVersion(version);

        QTEST(program.Text(u"SpeedTextBlock"_s), "speedText");
        QTEST(program.Text(u"AmountTextBlock"_s), "amountText");
        // The remaining-time item is read directly rather than through RightEnd, because its text
        // is checked whether or not it is the visible one.
        QTEST(program.view->RemainingTimeTextBlock()->property("text").toString(), "leftText");
        QTEST(program.Text(u"HeaderTextBlock"_s), "header");

        // The four texts of the row sit on one baseline, whichever fonts their glyphs come from.
        QList<qreal> baselines;
        for (const QString &name :
            { u"SpeedTextBlock"_s, u"AmountTextBlock"_s, u"RemainingTimeTextBlock"_s, u"StatusTextBlock"_s }) {
            const QQuickItem *text = program.Find(name);
            // Baseline in the parent's coordinates: top edge plus top padding plus the ascent of
            // the item's first line.
            baselines << text->y() + text->property("topPadding").toReal() + text->property("lineAscent").toReal();
        }
        // Every baseline equals the first, hidden items included.
        QCOMPARE(baselines, QList<qreal>(4, baselines.first()));
    }

    void decimalCommaFollowsTheLocale()
    {
        // A default-constructed QLocale copies the current default, and the guard restores it even
        // when a check fails.
        const QLocale previous;
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        // Set before Program is built, so the view formats with German decimal commas from the
        // start.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

        Program program;
        // As in the data table, 3,365,273 bytes is 3.21 MB, here written 3,21.
        program.Statistics().SetSpeed(2.5);
        program.Statistics().SetBytesReceived(3'365'273);
        QCOMPARE(program.Text(u"SpeedTextBlock"_s), u"Speed：2,50 MB/s"_s);
        QCOMPARE(program.Text(u"AmountTextBlock"_s), u"Downloaded： 3,21 / 10,00 MB"_s);

        // And so through a real tick.
        program.Click(program.view->StartButton());
        // After one real tick the speed comes from the simulation, so only its integer part, 2 or
        // 3, and the comma are pinned.
        program.Tick();
        QVERIFY2(QRegularExpression(u"^Speed：[23],\\d\\d MB/s$"_s).match(program.Text(u"SpeedTextBlock"_s)).hasMatch(),
            qPrintable(program.Text(u"SpeedTextBlock"_s)));
    }

    // Under a right-to-left locale the amount's two numbers keep their order as drawn, and every
    // figure, the percentage and the time left included, uses the locale's digits.
    void numbersKeepTheirOrderRightToLeft()
    {
        const QLocale previous;
        const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
        // Set before Program is built; Arabic in Egypt uses Arabic-Indic digits and the Arabic
        // decimal separator.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));

        Program program;
        program.Click(program.view->StartButton());
        // 4,833,935 over 1,048,576 is 4.61, written with the locale's digits and separator as in
        // the string searched for below.
        program.Statistics().SetBytesReceived(4'833'935); // 4.61 MB
        program.Statistics().SetSpeed(2.5);
        program.Statistics().SetRemaining(TimeSpan(65 * TimeSpan::TicksPerSecond));

        const QQuickItem *amountItem = program.Find(u"AmountTextBlock"_s);
        const QString amount = amountItem->property("text").toString();
        const qsizetype received = amount.indexOf(u"٤٫٦١"_s);
        const qsizetype total = amount.indexOf(u"١٠٫٠٠"_s);
        // In logical order the received figure comes before the total.
        QVERIFY2(received >= 0 && received < total, qPrintable(amount));
        // Lays out the text in the item's font as one line to find where each figure is drawn.
        QTextLayout layout(amount, amountItem->property("font").value<QFont>());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // The received figure starts further left than the total, so bidirectional reordering has
        // not swapped them visually.
        QVERIFY2(line.cursorToX(int(received)) < line.cursorToX(int(total)),
            qPrintable(u"the total is drawn first in \"%1\""_s.arg(amount)));

        const QRegularExpression latinDigit(u"[0-9]"_s);
        program.Statistics().SetProgressPercentage(46.1);
        // 46.1 is shown as 46, wrapped between first-strong-isolate U+2068 and
        // pop-directional-isolate U+2069 so the number keeps its own direction next to the percent
        // sign.
        QTRY_COMPARE(program.view->Bar()->property("progressText").toString(), u"\u2068٤٦\u2069%"_s);
        // 65 seconds is 01:05, isolated the same way.
        QCOMPARE(program.view->RemainingTimeTextBlock()->property("text").toString(), u"Left：\u2068٠١:٠٥\u2069"_s);
        program.Statistics().SetRemaining(TimeSpan(2 * TimeSpan::TicksPerHour + 51 * TimeSpan::TicksPerMinute));
        // Two hours 51 minutes gains the hour field, as in Latin digits.
        QCOMPARE(program.view->RemainingTimeTextBlock()->property("text").toString(), u"Left：\u2068٢:٥١:٠٠\u2069"_s);
        QCOMPARE(program.Text(u"SpeedTextBlock"_s), u"Speed：\u2068٢٫٥٠\u2069 MB/s"_s);
        // No ASCII digit is left anywhere in the amount.
        QVERIFY(!program.Text(u"AmountTextBlock"_s).contains(latinDigit));
    }

    // A desktop with a larger application font: the window grows to hold every text, none runs
    // into another or out of the window, and the header stays larger than the figures.
    void largeApplicationFontsFit_data()
    {
        // 0 leaves the application font as it is.
        QTest::addColumn<int>("pointSize");
        QTest::newRow("as given") << 0;
        QTest::newRow("14 pt") << 14;
        QTest::newRow("16 pt") << 16;
        QTest::newRow("20 pt") << 20;
    }

    // Runs with each point size from the data table and checks the layout at three stages of a
    // run.
    void largeApplicationFontsFit()
    {
        QFETCH(int, pointSize);
        // The guard restores the application font even when a check fails.
        const QFont previous = QGuiApplication::font();
        const auto restore = qScopeGuard([&] { QGuiApplication::setFont(previous); });
        // Set before Program is built, so the window sizes itself from this font.
        if (pointSize > 0) {
            QFont font = previous;
            font.setPointSize(pointSize);
            QGuiApplication::setFont(font);
        }

        Program program;
        // Run at several stages because the texts change, and their widths with them, from the
        // start through to completion.
        const auto check = [&](const char *when) {
            // Names the stage when any check in this call fails.
            const auto context = qScopeGuard([&] {
                if (QTest::currentTestFailed()) {
                    qInfo("%s", when);
                }
            });
            const QRectF window(0, 0, program.window->width(), program.window->height());
            const QList<TextPlace> texts = TextPlaces(program.view);
            // A floor on the texts found, so that a view with missing texts cannot pass by having
            // nothing to compare.
            QVERIFY(texts.size() >= 5);
            for (qsizetype i = 0; i < texts.size(); ++i) {
                QVERIFY2(window.contains(texts[i].rect), qPrintable(texts[i].text));
                QVERIFY2(!texts[i].clipped, qPrintable(texts[i].text));
                // Each pair is compared once, for overlap in scene coordinates.
                for (qsizetype j = i + 1; j < texts.size(); ++j) {
                    QVERIFY2(!texts[i].rect.intersects(texts[j].rect),
                        qPrintable(texts[i].text + u" runs into "_s + texts[j].text));
                }
            }
            // The window is never smaller than the size the view asks for.
            QVERIFY(program.window->width() >= program.view->implicitWidth());
            QVERIFY(program.window->height() >= program.view->implicitHeight());
        };
        check("before the download");
        program.Click(program.view->StartButton());
        program.Tick();
        check("while downloading");
        program.RunToCompletion();
        // Real time, not the test clock: the bar's text reaches "100%" through a transition.
        QTest::qWait(400); // the bar's text settles at "100%"
        check("at completion");

        const auto pixels = [&](const QString &name) {
            // Pixel size as computed by the kit's TextLine for the item's font.
            return Korvane::Kit::TextLine::pixelSize(program.Find(name)->property("font").value<QFont>());
        };
        QVERIFY(pixels(u"HeaderTextBlock"_s) > pixels(u"SpeedTextBlock"_s));
        // Only with the unchanged font is the header's size pinned, at 20 pixels.
        if (pointSize == 0) {
            QCOMPARE(pixels(u"HeaderTextBlock"_s), 20.0);
        }
    }

    // The window lies within the screen's available area with its title bar and caption buttons,
    // also on a screen smaller than the window (200 % on a 1280 × 800 display: the run
    // tst_mainview_small_screen).
    void windowKeepsToTheScreen()
    {
        Program program;
        MainWindow *window = program.window;
        // frameGeometry includes the window decorations, so the whole frame must fit the available
        // area.
        const QRectF area = window->screen()->availableGeometry();
        QVERIFY(area.contains(window->frameGeometry()));
        const auto onScreen = [&](const QQuickItem *item) {
            // Adds the window's position to scene coordinates to get screen coordinates.
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).translated(window->position());
        };
        QVERIFY(area.contains(onScreen(program.Find(u"WindowTitleBar"_s))));
        int captionButtons = 0;
        // Caption buttons are found by accessible name among all visible buttons in the window.
        for (QQuickItem *item : ItemTree(window->contentItem())) {
            if (item->isVisible() && item->inherits("QQuickAbstractButton")) {
                const QString name = Accessible(item)->text(QAccessible::Name);
                if (name == u"Minimize"_s || name == u"Close"_s) {
                    QVERIFY2(area.contains(onScreen(item)), qPrintable(name));
                    ++captionButtons;
                }
            }
        }
        // Exactly two, so no maximize button shows.
        QCOMPARE(captionButtons, 2);
        // Only when the screen can hold the view is the window its full implicit size, rounded up:
        // 550.4 becomes 551.
        if (area.width() >= program.view->implicitWidth() && area.height() >= program.view->implicitHeight()) {
            QCOMPARE(
                window->size(), QSize(qCeil(program.view->implicitWidth()), qCeil(program.view->implicitHeight())));
        }
    }

    // The theme toggle in the title bar switches the variant; the button images follow it
    // (black glyphs on the light ground, light glyphs on the dark one), and so does the frame.
    void themeToggleRecoloursTheImagesAndTheFrame()
    {
        Program program;
        // Enabled buttons are drawn at full opacity, so the lightness thresholds below are not
        // dimmed.
        program.Click(program.view->StartButton()); // every command button enabled, drawn at full strength
        QQuickItem *toggle = program.Find(u"ThemeToggleButton"_s);
        // Stop's and Restart's images are their first child items; Start's is its on-face, the one
        // shown while downloading.
        const QList<QQuickItem *> images = {
            program.view->StopButton()->findChild<QQuickItem *>(),
            program.view->StartButton()->property("onContent").value<QQuickItem *>(),
            program.view->RestartButton()->findChild<QQuickItem *>(),
        };
        const auto check = [&](Variant variant) {
            QCOMPARE(program.app->ActualThemeVariant(), variant);
            QTest::qWait(400); // the transitions settle
            const QImage image = program.window->grabWindow();
            // Device pixel ratio from the grabbed image's width over the logical width, e.g. 1100
            // / 550 = 2.
            const qreal dpr = qreal(image.width()) / program.window->width();
            for (const QQuickItem *glyph : images) {
                QVERIFY(glyph && glyph->isVisible());
                const auto [lightest, darkest] = LightnessRange(image, glyph, dpr);
                if (variant == Variant::Light) {
                    // On the light ground each glyph must have some near-black pixel, below 40.
                    QVERIFY2(darkest < 40, qPrintable(u"darkest %1"_s.arg(darkest)));
                } else {
                    // On the dark ground each glyph must have some pixel above 200, and none
                    // darker than 25.
                    QVERIFY2(lightest > 200, qPrintable(u"lightest %1"_s.arg(lightest)));
                    QVERIFY2(darkest >= 25, qPrintable(u"darkest %1"_s.arg(darkest)));
                }
            }
            const QQuickItem *status = program.Find(u"StatusMessage"_s);
            // Mid-height of the status text's right edge; the pixel sampled is 2 logical pixels
            // past it, on the bar's own background.
            const QPointF corner = status->mapToScene(QPointF(status->width(), status->height() / 2));
            QCOMPARE(image.pixelColor(int((corner.x() + 2) * dpr), int(corner.y() * dpr)).rgb(),
                program.theme->StatusBarBackgroundBrush().rgb());
            // Two logical pixels in from the window's left edge, at mid-height, is the window
            // background.
            QCOMPARE(image.pixelColor(2, int(program.window->height() / 2 * dpr)).rgb(),
                program.theme->WindowBackground().rgb());
        };
        // The app starts in the light variant, and two clicks bring it back to light.
        check(Variant::Light);
        program.Click(toggle);
        check(Variant::Dark);
        program.Click(toggle);
        check(Variant::Light);
    }

    // The frame: fixed size from the view, title bar without maximize and the toggle kept off the
    // caption buttons, status text with its scaled margins.
    void frameLayout()
    {
        Program program;
        MainWindow *window = program.window;
        QCOMPARE(window->size(), QSize(qCeil(program.view->implicitWidth()), qCeil(program.view->implicitHeight())));
        // Minimum and maximum equal the size, so the window cannot be resized.
        QCOMPARE(window->minimumSize(), window->size());
        QCOMPARE(window->maximumSize(), window->size());
        QVERIFY(program.view->implicitWidth() >= 550);

        QQuickItem *titleBar = program.Find(u"WindowTitleBar"_s);
        QVERIFY(titleBar->property("hasCaptionButtons").toBool());
        QVERIFY(!titleBar->property("isMaximizeAllowed").toBool());
        QVERIFY(ItemsWithText(window, u"Maximize"_s).isEmpty());
        QQuickItem *toggle = program.Find(u"ThemeToggleButton"_s);
        QQuickItem *minimize = nullptr;
        // The Minimize button is found by accessible name; if several match, the last one in tree
        // order is kept.
        for (QQuickItem *item : ItemTree(window->contentItem())) {
            if (item->isVisible() && item->inherits("QQuickAbstractButton")
                && Accessible(item)->text(QAccessible::Name) == u"Minimize"_s) {
                minimize = item;
            }
        }
        QVERIFY(minimize);
        // A 20-pixel gap between the toggle's right edge and Minimize's left edge.
        QCOMPARE(minimize->mapToScene(QPointF()).x() - toggle->mapToScene(QPointF(toggle->width(), 0)).x(), 20.0);
        // Without caption buttons of the bar's own, the toggle goes to the very end.
        titleBar->setProperty("showCaptionButtons", false);
        // Waited for, since the title bar lays itself out again after the property changes.
        QTRY_COMPARE(toggle->mapToScene(QPointF(toggle->width(), 0)).x(), qreal(window->width()));

        // 2.5 and 0.5 scale units: 15 and 3 pixels; the bar's top edge and the grid's bottom margin
        // come on top.
        QQuickItem *status = program.Find(u"StatusMessage"_s);
        QQuickItem *bar = program.Find(u"StatusBar"_s);
        const auto margins = [&] {
            // The status text's rectangle relative to the status bar, from which left, top and
            // bottom margins are taken.
            const QRectF text = status->mapRectToItem(bar, QRectF(0, 0, status->width(), status->height()));
            return QList<qreal> { text.left(), text.top(), bar->height() - text.bottom() };
        };
        // The bar's top border thickness from the theme, added to the top margin.
        const qreal edge = program.theme->StatusBarBorderThickness().top;
        QCOMPARE(margins(), (QList<qreal> { 15, edge + 3, 3 + 1 }));
        // Raising the scale unit to 8 must scale the margins, 2.5 × 8 = 20 and 0.5 × 8 = 4.
        program.theme->SetScaleUnit(8);
        QTRY_COMPARE(margins(), (QList<qreal> { 20, edge + 4, 4 + 1 }));
        // Without a feed the status text is the literal "StatusMessage".
        QCOMPARE(status->property("text").toString(), u"StatusMessage"_s);
    }

    // A real download, from a feed: the header and the toast name the feed's version, the status
    // bar says where the file went or why the download failed, and a long message there does not
    // widen the window. After a failure only Restart is enabled, and it tries again.
    void aRealDownloadShowsWhereTheFileWentOrWhyItFailed()
    {
        const QByteArray payload(96 * 1024, 'k');
        Korvane::Testing::FaultyHttpServer server(payload);
        // The test expects the first attempt to fail its checksum and the retry to succeed, so the
        // faults are listed in request order.
        server.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::WrongBytes, Korvane::Testing::FaultyHttpServer::Fault::None });
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        // A directory name long enough that the status message must be elided rather than widen
        // the window.
        const QString output = directory.filePath(u"a directory with a long name, "_s.repeated(4) + u"long enough to be elided"_s);
        Korvane::Client::Program::UseUpdateSource(Korvane::Client::Services::Update::UpdateSource { feed, {}, output });
        // Resets the source to the simulation when the slot returns, so later slots are
        // unaffected.
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });

        Program program;
        // Width before any message, compared at the end.
        const int width = program.window->width();
        // Waited for because the feed is read after the window shows.
        QTRY_COMPARE(program.Text(u"StatusMessage"_s), u"file.bin goes to %1"_s.arg(QDir::toNativeSeparators(output)));
        QCOMPARE(program.Text(u"HeaderTextBlock"_s), u"Korvane 12.0.1 Upgade"_s);
        QVERIFY(program.Find(u"StartButton"_s)->isEnabled());

        program.Click(program.Find(u"StartButton"_s));
        // A real network transfer, so the wait is up to 20 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Failed, 20000);
        QCOMPARE(program.Text(u"StatusTextBlock"_s), u"Failed"_s);
        QCOMPARE(program.Text(u"StatusMessage"_s),
            u"Download failed: the file's SHA-256 is not the one the feed names; the file was deleted"_s);
        // After a failure Start and Stop are disabled; only Restart can act.
        QVERIFY(!program.Find(u"StartButton"_s)->isEnabled());
        QVERIFY(!program.Find(u"StopButton"_s)->isEnabled());

        program.Click(program.Find(u"RestartButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Completed, 20000);
        // The saved path in the platform's native separators.
        QCOMPARE(program.Text(u"StatusMessage"_s), u"Saved to %1"_s.arg(QDir::toNativeSeparators(output + u"/file.bin"_s)));
        QCOMPARE(program.window->NotificationManager()->rowCount(), 1);
        QTRY_COMPARE(ItemsWithText(program.window, u"已更新到最新版本，版本号：12.0.1"_s).size(), 1);
        // The long message did not change the window's width.
        QCOMPARE(program.window->width(), width);
        QCOMPARE(program.Find(u"StatusMessage"_s)->property("truncated").toBool(), true);
    }

    // Once the file is saved, its line in the status bar is a link to the folder: a click, or
    // Space, Enter or Return after Tab, asks the desktop to open a file URL of the folder (here
    // one with characters a URL treats specially), with a focus ring seen in both variants. A
    // restart takes the link away again.
    void theSavedFileLinksToItsFolder()
    {
        Korvane::Testing::FaultyHttpServer server(QByteArray(4096, 'k'));
        server.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::None });
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
#ifdef Q_OS_WIN
        // The '?' is left out here because Windows file names cannot hold it.
        const QString output = directory.filePath(u"updates #1 100%"_s); // '?' names no file on Windows
#else
        const QString output = directory.filePath(u"updates #1 100%?"_s);
#endif
        Korvane::Client::Program::UseUpdateSource(Korvane::Client::Services::Update::UpdateSource { feed, {}, output });
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });
        // opened collects the URLs the program asks the desktop to open.
        OpenedUrls opened;

        Program program;
        QQuickItem *link = program.Find(u"OpenFolderLink"_s);
        QQuickItem *toggle = program.Find(u"ThemeToggleButton"_s);
        // Start is enabled only once the feed has been read.
        QTRY_VERIFY(program.Find(u"StartButton"_s)->isEnabled());
        // No link until a file has been saved.
        QVERIFY(!link->isVisible());
        program.Click(program.Find(u"StartButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Completed, 20000);
        QCOMPARE(program.Text(u"StatusMessage"_s), u"Saved to %1"_s.arg(QDir::toNativeSeparators(output + u"/file.bin"_s)));
        QVERIFY(link->isVisible());
        // A hand under the pointer, as over a link.
        QObject *hover = nullptr;
        // Keeps the last HoverHandler among the link's children.
        for (QObject *child : link->children()) {
            hover = child->inherits("QQuickHoverHandler") ? child : hover;
        }
        QVERIFY(hover);
        QCOMPARE(hover->property("cursorShape").value<Qt::CursorShape>(), Qt::PointingHandCursor);
        QCOMPARE(Accessible(link)->role(), QAccessible::Link);
        QCOMPARE(Accessible(link)->text(QAccessible::Name), u"Open folder %1"_s.arg(QDir::toNativeSeparators(output)));
        QCOMPARE(program.Find(u"StatusMessage"_s)->property("color").value<QColor>(), program.theme->AccentText());

        program.Click(link);
        // A single open, of the exact file URL of the output folder.
        QCOMPARE(opened.urls, QList { QUrl::fromLocalFile(output) });
        // Converting the URL back gives the same path, so the '#', '%' and '?' survive encoding.
        QCOMPARE(opened.urls[0].toLocalFile(), output);

        // By keyboard: the link follows the theme toggle in the Tab chain (Start and Stop are
        // disabled), and shows its ring in either variant.
        const auto ringShows = [&] {
            QTest::qWait(400); // the theme's transitions settle
            const QImage image = program.window->grabWindow();
            const qreal dpr = qreal(image.width()) / program.window->width();
            const QRectF around = link->mapRectToScene(QRectF(0, 0, link->width(), link->height()))
                                      .adjusted(-3, -3, 3, 3);
            int ring = 0;
            for (int y = int(around.top() * dpr); y < int(around.bottom() * dpr); ++y) {
                for (int x = int(around.left() * dpr); x < int(around.right() * dpr); ++x) {
                    ring += image.pixelColor(x, y).rgb() == program.theme->FocusRing().rgb();
                }
            }
            // All the way round, at least once.
            return ring > 2 * (around.width() + around.height()) * dpr;
        };
        // The mouse click did not give the link visual focus, so no ring shows yet.
        QVERIFY(!ringShows());
        // Tab focus on the toggle, so the Tab that follows moves the focus to the link.
        toggle->forceActiveFocus(Qt::TabFocusReason);
        program.Key(Qt::Key_Tab);
        QCOMPARE(program.FocusItem(), link);
        QVERIFY(link->property("visualFocus").toBool());
        QVERIFY(ringShows());
        for (const Qt::Key key : { Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter }) {
            program.Key(key);
        }
        // The earlier click plus Space, Return and Enter make four opens.
        QCOMPARE(opened.urls.size(), 4);
        // Shift+Tab goes back to the toggle, and Space on it switches to the dark variant.
        program.Key(Qt::Key_Tab, Qt::ShiftModifier);
        program.Key(Qt::Key_Space);
        QCOMPARE(program.app->ActualThemeVariant(), Variant::Dark);
        program.Key(Qt::Key_Tab);
        QCOMPARE(program.FocusItem(), link);
        QVERIFY(ringShows());
        // The link text keeps the accent colour in the dark variant too.
        QCOMPARE(program.Find(u"StatusMessage"_s)->property("color").value<QColor>(), program.theme->AccentText());

        // Read by a screen reader's "Press" as well.
        Accessible(link)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // The accessibility press is the fifth open.
        QCOMPARE(opened.urls.size(), 5);

        // Fetched again (the file gone, the server slow): no link while it downloads.
        server.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::Drip });
        QVERIFY(QFile::remove(output + u"/file.bin"_s));
        program.Click(program.Find(u"RestartButton"_s));
        QTRY_COMPARE(program.vm->Status(), DownloadStatus::Downloading);
        QVERIFY(!link->isVisible());
        // No saved folder while the new run is in progress.
        QCOMPARE(program.vm->SavedFolder(), QString());
        QCOMPARE(program.Find(u"StatusMessage"_s)->property("color").value<QColor>(),
            program.theme->StatusBarForegroundBrush());
        // Nothing opened during the restart.
        QCOMPARE(opened.urls.size(), 5);
    }

    // A partial file left by an earlier run: the window shows its figures and "Paused" once the
    // feed has been read, and Start resumes it by range.
    void aPartialFileFromAnEarlierRunShowsAsPaused()
    {
        QByteArray payload(2 * 1024 * 1024, 'k');
        // Marks the first byte of each 4096-byte block with the block's index, so bytes resumed
        // from a wrong offset would not match the payload.
        for (qsizetype i = 0; i < payload.size(); i += 4096) {
            payload[i] = char(i / 4096);
        }
        Korvane::Testing::FaultyHttpServer server(payload);
        server.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::None });
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        const QString output = directory.filePath(u"out"_s);
        QVERIFY(QDir().mkpath(output));
        {
            // The inner block closes the file before Program reads it.
            QFile part(output + u"/file.bin.part"_s);
            QVERIFY(part.open(QIODevice::WriteOnly));
            // 3 × 256 × 1024 = 786,432 bytes, which is 0.75 of 2.00 MB.
            QCOMPARE(part.write(payload.left(3 * 256 * 1024)), 3 * 256 * 1024);
        }
        Korvane::Client::Program::UseUpdateSource(Korvane::Client::Services::Update::UpdateSource { feed, {}, output });
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });

        Program program;
        QTRY_COMPARE(program.vm->Status(), DownloadStatus::Paused);
        QCOMPARE(program.RightEnd(), u"Paused"_s);
        QCOMPARE(program.Text(u"AmountTextBlock"_s), u"Downloaded： 0.75 / 2.00 MB"_s);
        // 786,432 over 2,097,152 is 37.5 percent, shown rounded as 38%.
        QCOMPARE(Accessible(program.view->Bar())->text(QAccessible::Name), u"38%"_s);
        QTRY_COMPARE(program.view->Bar()->property("progressText").toString(), u"38%"_s);
        QVERIFY(program.view->StartButton()->isEnabled());
        QVERIFY(program.view->StopButton()->isEnabled());
        // The paused state comes from the feed and the partial file alone; nothing is fetched
        // before Start.
        QVERIFY(server.Requests().isEmpty());

        program.Click(program.view->StartButton());
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Completed, 20000);
        QCOMPARE(server.Requests().size(), 1);
        // The one request resumes from the partial file's length, 786,432 bytes.
        QVERIFY2(server.Requests()[0].contains("Range: bytes=786432-"), server.Requests()[0].constData());
        QFile saved(output + u"/file.bin"_s);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The saved file equals the whole payload byte for byte.
        QCOMPARE(saved.readAll(), payload);
    }

    // A server's reason phrase reaches the status bar: drawn as the characters it is made of, on
    // the bar's one line, with no image fetched from the address it names and no change of
    // writing direction.
    void aServersWordsAreDrawnAsPlainText()
    {
        Korvane::Testing::FaultyHttpServer server(QByteArray(1024, 'k'));
        server.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::HostileReason });
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        Korvane::Client::Program::UseUpdateSource(
            Korvane::Client::Services::Update::UpdateSource { feed, {}, directory.filePath(u"out"_s) });
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });

        Program program;
        QQuickItem *status = program.Find(u"StatusMessage"_s);
        QTRY_VERIFY(program.Find(u"StartButton"_s)->isEnabled());
        // The status line's height before any message, for comparison after the failure.
        const qreal lineHeight = status->implicitHeight();
        program.Click(program.Find(u"StartButton"_s));
        QTRY_COMPARE_WITH_TIMEOUT(program.vm->Status(), DownloadStatus::Failed, 20000);
        const QString text = program.Text(u"StatusMessage"_s);
        // The markup appears as literal characters, so it was not interpreted.
        QVERIFY2(text.contains(u"HTTP 404 <font size=7 color=red>Big</font><img src="_s), qPrintable(text));
        // U+202E, the right-to-left override, has been removed.
        QVERIFY(!text.contains(QChar(0x202e)));
        // Still one line high.
        QCOMPARE(status->implicitHeight(), lineHeight);
        // Real time for any image request the markup could trigger to reach the server.
        QTest::qWait(300);
        QCOMPARE(server.StrayRequests(), 0);
    }

    // With a feed, the window is up before the feed has answered, and says that it is checking;
    // nothing can start until then. Restart asks the server again.
    void theWindowComesFirstWhileTheFeedIsRead()
    {
        Korvane::Testing::SilentServer server;
        QTemporaryDir directory;
        Korvane::Client::Program::UseUpdateSource(
            Korvane::Client::Services::Update::UpdateSource { server.Url(), {}, directory.path() });
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });

        Program program;
        // The window is exposed while the feed request is still pending.
        QVERIFY(program.window->isExposed());
        QCOMPARE(program.Text(u"StatusMessage"_s), u"Checking for an update: %1"_s.arg(server.Url()));
        // No version yet, so nothing sits between the two spaces.
        QCOMPARE(program.Text(u"HeaderTextBlock"_s), u"Korvane  Upgade"_s);
        QVERIFY(!program.Find(u"StartButton"_s)->isEnabled());
        QVERIFY(!program.Find(u"StopButton"_s)->isEnabled());
        // Restart stays enabled while checking, so the check can be retried.
        QVERIFY(program.Find(u"RestartButton"_s)->isEnabled());
        QTRY_COMPARE(server.Connections(), 1);

        program.Click(program.Find(u"RestartButton"_s));
        // Restart opens a second connection.
        QTRY_COMPARE(server.Connections(), 2);
        QCOMPARE(program.Text(u"StatusMessage"_s), u"Checking for an update: %1"_s.arg(server.Url()));
        QVERIFY(!program.Find(u"StartButton"_s)->isEnabled());
    }

    void aCheckThatEndsWithNothingToStart_data()
    {
        // The installed version given to the program; empty for the missing-feed row.
        QTest::addColumn<QString>("installed");
        // When false no feed file is written, so reading it fails.
        QTest::addColumn<bool>("writeFeed");
        QTest::addColumn<QString>("message"); // %1: the feed
        QTest::addColumn<int>("exitCode");
        // A feed version equal to the installed one counts as up to date.
        QTest::newRow("up to date") << u"12.0.1"_s << true
                                    << u"Up to date: the update's version 12.0.1 is not newer than 12.0.1, the one installed"_s
                                    << Korvane::Client::Services::ExitCode::UpToDate;
        // An installed version higher than the feed's also counts as up to date.
        QTest::newRow("older offered") << u"13.0"_s << true
                                       << u"Up to date: the update's version 12.0.1 is not newer than 13.0, the one installed"_s
                                       << Korvane::Client::Services::ExitCode::UpToDate;
#ifdef Q_OS_WIN
        const QString missing = qt_error_string(2); // ERROR_FILE_NOT_FOUND, in the system's words
#else
        const QString missing = u"No such file or directory"_s;
#endif
        // The expected message names the feed's path through %1 and ends with the system's text
        // for a missing file.
        QTest::newRow("feed missing") << QString() << false
                                      << u"Update check failed: cannot read the update feed %1: "_s + missing
                                      << Korvane::Client::Services::ExitCode::Failed;
    }

    // A feed whose version is not newer than the installed one, or that cannot be read: the window
    // says so, nothing can start, nothing is fetched, and the program ends with the exit code for
    // that outcome.
    void aCheckThatEndsWithNothingToStart()
    {
        QFETCH(QString, installed);
        QFETCH(bool, writeFeed);
        QFETCH(QString, message);
        QFETCH(int, exitCode);
        Korvane::Testing::FaultyHttpServer server(QByteArray(1024, 'k'));
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        if (writeFeed) {
            QVERIFY(server.WriteFeed(feed));
        }
        Korvane::Client::Program::UseUpdateSource(
            Korvane::Client::Services::Update::UpdateSource { feed, {}, directory.filePath(u"out"_s) },
            Korvane::Client::Services::Update::Version::Parse(installed));
        const auto backToTheSimulation = qScopeGuard([] { Korvane::Client::Program::UseUpdateSource(std::nullopt); });
        {
            Program program;
            // Rows with %1 get the feed path filled in; the others compare as written.
            QTRY_COMPARE(program.Text(u"StatusMessage"_s), message.contains(u"%1"_s) ? message.arg(feed) : message);
            QVERIFY(!program.Find(u"StartButton"_s)->isEnabled());
            // A click on the disabled Start must change nothing.
            program.Click(program.Find(u"StartButton"_s));
            QVERIFY(program.vm->Status() != DownloadStatus::Downloading);
            // The check never reached the file request.
            QVERIFY(server.Requests().isEmpty());
        }
        // The exit code the program recorded for this outcome.
        QCOMPARE(App::DownloadExitCode(), exitCode);
    }

    // Tab reaches the theme toggle, Stop, Start and Restart in that order; Space and Enter act on
    // the focused control, which keeps the focus; a control that is disabled hands it on.
    void keyboardDrivesTheRun()
    {
        Program program;
        MainView *view = program.view;
        QQuickItem *toggle = program.Find(u"ThemeToggleButton"_s);
        // Both keyboard focus and the visual focus that keyboard navigation shows.
        const auto hasVisibleFocus
            = [&](QQuickItem *item) { return program.FocusItem() == item && item->property("visualFocus").toBool(); };

        // Stop is disabled and left out.
        program.Key(Qt::Key_Tab);
        QVERIFY(hasVisibleFocus(toggle));
        program.Key(Qt::Key_Tab);
        QVERIFY(hasVisibleFocus(view->StartButton()));
        program.Key(Qt::Key_Tab);
        QVERIFY(hasVisibleFocus(view->RestartButton()));
        program.Key(Qt::Key_Tab);
        QVERIFY(hasVisibleFocus(toggle));

        // Space on Start: the download runs, and Start keeps the focus.
        program.Key(Qt::Key_Tab);
        program.Key(Qt::Key_Space);
        QCOMPARE(program.vm->Status(), DownloadStatus::Downloading);
        QVERIFY(hasVisibleFocus(view->StartButton()));

        // With Stop enabled the whole chain, forwards and backwards.
        const QList<QQuickItem *> chain = { toggle, view->StopButton(), view->StartButton(), view->RestartButton() };
        // Focus starts at Start, index 2; the i-th Tab gives (2 + i) mod 4: Restart, toggle, Stop,
        // Start.
        for (int i = 1; i <= chain.size(); ++i) {
            program.Key(Qt::Key_Tab);
            QVERIFY(hasVisibleFocus(chain[(2 + i) % chain.size()]));
        }
        // Shift+Tab gives (2 − i + 4) mod 4: Stop, toggle, Restart, Start.
        for (int i = 1; i <= chain.size(); ++i) {
            program.Key(Qt::Key_Tab, Qt::ShiftModifier);
            QVERIFY(hasVisibleFocus(chain[(2 - i + chain.size()) % chain.size()]));
        }
        // One more Shift+Tab from Start reaches Stop.
        program.Key(Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY(hasVisibleFocus(view->StopButton()));

        // Enter on Stop: stopped; Stop is disabled and the focus moves on to Start.
        program.Key(Qt::Key_Enter);
        QCOMPARE(program.vm->Status(), DownloadStatus::NotStarted);
        // Waited for: the focus moves after Stop is disabled.
        QTRY_VERIFY(hasVisibleFocus(view->StartButton()));

        // Return on Start, twice: paused, and running again.
        program.Key(Qt::Key_Return);
        // The first Return starts the run again and the second pauses it.
        program.Key(Qt::Key_Return);
        QCOMPARE(program.vm->Status(), DownloadStatus::Paused);
        QVERIFY(hasVisibleFocus(view->StartButton()));
        program.Key(Qt::Key_Return);
        QCOMPARE(program.vm->Status(), DownloadStatus::Downloading);

        // At completion Start and Stop are disabled: the focus goes to Restart.
        program.RunToCompletion();
        QCOMPARE(program.vm->Status(), DownloadStatus::Completed);
        // Waited for: the focus reaches Restart after Start and Stop are disabled.
        QTRY_VERIFY(hasVisibleFocus(view->RestartButton()));
        program.Key(Qt::Key_Space);
        QCOMPARE(program.vm->Status(), DownloadStatus::Downloading);
        QVERIFY(hasVisibleFocus(view->RestartButton()));

        // The toast's close button follows while it shows; then round to the theme toggle, which
        // acts on Enter as well.
        QTRY_VERIFY(!ItemsWithText(program.window, u"更新完成"_s).isEmpty());
        program.Key(Qt::Key_Tab);
        // The focused item's accessible name identifies the toast's close button.
        QCOMPARE(Accessible(program.FocusItem())->text(QAccessible::Name), u"Close"_s);
        QVERIFY(program.Find(u"notification"_s)->isAncestorOf(program.FocusItem()));
        program.Key(Qt::Key_Tab);
        QVERIFY(hasVisibleFocus(toggle));
        program.Key(Qt::Key_Enter);
        QCOMPARE(program.app->ActualThemeVariant(), Variant::Dark);
        // Enter on the toggle switches to dark, and the toggle keeps the focus.
        QVERIFY(hasVisibleFocus(toggle));
    }

    // Reads accessible names, roles and states through the run: button names follow the status,
    // and every text reports its own text.
    void screenReadersReadTheView()
    {
        Program program;
        MainView *view = program.view;
        const auto name = [](QObject *object) { return Accessible(object)->text(QAccessible::Name); };

        QCOMPARE(name(view->StopButton()), u"Stop"_s);
        QCOMPARE(name(view->StartButton()), u"Download"_s);
        QCOMPARE(name(view->RestartButton()), u"Resume"_s);
        QCOMPARE(name(program.Find(u"ThemeToggleButton"_s)), u"Toggle Theme"_s);
        QVERIFY(Accessible(view->StopButton())->state().disabled);
        // The bar's accessible name is its percentage.
        QCOMPARE(name(view->Bar()), u"0%"_s);

        for (const QString &text : { u"HeaderTextBlock"_s, u"SpeedTextBlock"_s, u"AmountTextBlock"_s,
                 u"StatusTextBlock"_s, u"RemainingTimeTextBlock"_s, u"StatusMessage"_s }) {
            QQuickItem *item = program.Find(text);
            // Each text is static text whose name equals its displayed text.
            QCOMPARE(Accessible(item)->role(), QAccessible::StaticText);
            QCOMPARE(name(item), item->property("text").toString());
        }
        QCOMPARE(name(program.Find(u"HeaderTextBlock"_s)), u"Korvane 11.2.6 Upgade"_s);
        QCOMPARE(name(program.Find(u"StatusTextBlock"_s)), u"NotStarted"_s);

        program.Click(view->StartButton());
        // The start switch's name follows its tooltip while downloading.
        QCOMPARE(name(view->StartButton()), u"Pause"_s);
        QVERIFY(!Accessible(view->StopButton())->state().disabled);
        program.RunToCompletion();
        QCOMPARE(name(view->Bar()), u"100%"_s);
        // Start is disabled at completion and reports it.
        QVERIFY(Accessible(view->StartButton())->state().disabled);
    }
};

// The test entry point for TestMainView; the moc include below is needed because the Q_OBJECT
// class is defined in this .cpp file.
KORVANE_TEST_MAIN(TestMainView)
#include "OpenedUrls.h"
#include "tst_mainview.moc"
