/*
 * Tests for DownloadReporter, which watches a download and writes readable lines to an error sink
 * and, when jsonProgress is set, one JSON object per line to a progress sink, settling on an exit
 * code. A MockDownloadService with a hand-fired ManualTimer and a random source that always
 * returns its lower bound makes every tick move the same amount. ScriptedDownload raises status
 * events directly, reaching completion or failure with a chosen path or reason. Lines captures
 * what each sink received, and the tests compare those lines, the exit code and the JSON fields
 * exactly.
 */
#include <Models/DownloadStatistics.h>
#include <Services/DownloadReporter.h>
#include <Services/IDownloadResult.h>
#include <Services/MockDownloadService.h>

#include <Kit/Core/Random.h>
#include <ManualTimer.h>

#include <TestMain.h>

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;
using Korvane::Client::Models::DownloadStatistics;
using Korvane::Client::Services::DownloadReporter;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::IDownloadResult;
using Korvane::Client::Services::IDownloadService;
using Korvane::Client::Services::MockDownloadService;
namespace ExitCode = Korvane::Client::Services::ExitCode;

namespace {
// Bytes in a mebibyte, so expected sizes below read as whole multiples, for example 10 * MiB is
// 10,485,760.
constexpr qint64 MiB = 1024 * 1024;

// Always the smallest chunk: 2 MiB a tick, completed on the fifth.
class SmallestChunk final : public Korvane::Kit::IRandom
{
public:
    // Ignores the upper bound, so every draw gives the smallest allowed value.
    qint64 Next(qint64 minInclusive, qint64) override { return minInclusive; }
};

// A download that says what it is told to, as a real one with a file does.
class ScriptedDownload final : public IDownloadService, public IDownloadResult
{
public:
    Korvane::Kit::Event<DownloadStatistics *> &ProgressChanged() override { return m_progress; }
    Korvane::Kit::Event<DownloadStatus> &StatusChanged() override { return m_status; }
    Korvane::Kit::Event<> &DownloadCompleted() override { return m_completed; }
    Korvane::Kit::Event<QString> &MessageChanged() override { return m_messageChanged; }
    DownloadStatistics *Statistics() const override { return m_statistics.get(); }
    DownloadStatus Status() const override { return status; }
    QString Message() const override { return message; }
    // Start, Pause and Stop do nothing; only End moves this download, so a test sees exactly the
    // events it raises.
    void Start() override {}
    void Pause() override {}
    void Stop() override {}
    // Gives the path only once completed, and an empty string in every other state.
    QString SavedFilePath() const override { return status == DownloadStatus::Completed ? path : QString(); }
    // Gives the reason only once failed, and an empty string in every other state.
    QString FailureReason() const override { return status == DownloadStatus::Failed ? reason : QString(); }

    // Sets the status before raising, so any handler that calls Status() sees the new value.
    // DownloadCompleted follows StatusChanged, and only for Completed.
    void End(DownloadStatus end)
    {
        status = end;
        m_status.Raise(end);
        if (end == DownloadStatus::Completed) {
            m_completed.Raise();
        }
    }

    DownloadStatus status = DownloadStatus::Downloading;
    QString message, path, reason;

private:
    Korvane::Kit::Event<DownloadStatistics *> m_progress;
    Korvane::Kit::Event<DownloadStatus> m_status;
    Korvane::Kit::Event<> m_completed;
    Korvane::Kit::Event<QString> m_messageChanged;
    // Left at its initial values, since these tests look only at how a download ends.
    std::unique_ptr<DownloadStatistics> m_statistics = std::make_unique<DownloadStatistics>();
};

// What a reporter wrote, line by line.
struct Lines
{
    QStringList errors;
    QList<QJsonObject> progress;
    QStringList rawProgress;

    DownloadReporter::Sink ErrorSink()
    {
        // Error lines are decoded as local 8-bit text.
        return [this](const QByteArray &line) { errors << QString::fromLocal8Bit(line); };
    }
    DownloadReporter::Sink ProgressSink()
    {
        return [this](const QByteArray &line) {
            // The raw text is kept so tests can check line endings and look for escapes that the
            // parsed object would hide.
            rawProgress << QString::fromUtf8(line);
            // Text that is not a JSON object leaves an empty object here, so field checks would
            // fail rather than crash.
            progress << QJsonDocument::fromJson(line).object();
        };
    }
};

} // namespace

class TestDownloadReporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The simulated download driven by hand: what each course of events prints and exits with.
    void linesAndExitCodes_data()
    {
        QTest::addColumn<QString>("script"); // s: Start, t: tick, p: Pause, x: Stop, u: up to date
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("errors");

        const QString downloading = u"korvane-client: downloading 11.2.6\n"_s;
        // An empty script never starts, so nothing is printed and the code is Cancelled.
        QTest::newRow("closed before it started") << u""_s << ExitCode::Cancelled << QStringList();
        // One start, then five ticks of 2 MiB each, reaching 10 MiB on the last tick.
        QTest::newRow("completed") << u"sttttt"_s << ExitCode::Completed
                                   << QStringList { downloading, u"korvane-client: completed\n"_s };
        // One tick before the pause leaves 2,097,152 of 10,485,760 bytes, that is 2 MiB of 10 MiB,
        // and the line reports those figures.
        QTest::newRow("closed while paused")
            << u"stp"_s << ExitCode::Cancelled
            << QStringList { downloading, u"korvane-client: paused at 2097152 of 10485760 bytes\n"_s };
        QTest::newRow("stopped") << u"stx"_s << ExitCode::Cancelled
                                 << QStringList { downloading, u"korvane-client: stopped\n"_s };
        // Starting again after a pause prints the downloading line a second time.
        QTest::newRow("resumed and completed")
            << u"stpsttttt"_s << ExitCode::Completed
            << QStringList { downloading, u"korvane-client: paused at 2097152 of 10485760 bytes\n"_s, downloading,
                   u"korvane-client: completed\n"_s };
        // No start is needed: ReportUpToDate alone gives the line and the UpToDate code.
        QTest::newRow("up to date") << u"u"_s << ExitCode::UpToDate
                                    << QStringList { u"korvane-client: up to date: the update's version 11.2.6 is not "
                                                     "newer than 11.2.10\n"_s };
    }

    void linesAndExitCodes()
    {
        QFETCH(QString, script);
        QFETCH(int, exitCode);
        QFETCH(QStringList, errors);

        auto timer = std::make_unique<Korvane::Kit::ManualTimer>();
        // Kept before ownership moves into the service, so the test can still fire ticks itself.
        Korvane::Kit::ManualTimer *tick = timer.get();
        MockDownloadService service(std::move(timer), std::make_unique<SmallestChunk>());
        Lines lines;
        // Empty options leave JSON off, which the check at the end relies on.
        DownloadReporter reporter(service, {}, lines.ErrorSink(), lines.ProgressSink());
        // Letters with no case in the switch are skipped.
        for (const QChar step : script) {
            switch (step.unicode()) {
            case u's': service.Start(); break;
            case u't': tick->Fire(); break;
            case u'p': service.Pause(); break;
            case u'x': service.Stop(); break;
            case u'u': reporter.ReportUpToDate(u"11.2.6"_s, u"11.2.10"_s); break;
            }
        }
        QCOMPARE(lines.errors, errors);
        QCOMPARE(reporter.ExitCode(), exitCode);
        // No JSON unless asked for.
        QVERIFY(lines.progress.isEmpty());
    }

    // One object a tick and a status change, with the figures a launcher shows.
    void jsonProgress()
    {
        auto timer = std::make_unique<Korvane::Kit::ManualTimer>();
        Korvane::Kit::ManualTimer *tick = timer.get();
        MockDownloadService service(std::move(timer), std::make_unique<SmallestChunk>());
        Lines lines;
        // Turns on JSON progress, so status changes and ticks each add an object.
        DownloadReporter reporter(service, { .jsonProgress = true }, lines.ErrorSink(), lines.ProgressSink());
        service.Start();
        // Fires until the timer reports false. The count below assumes this happens once the
        // download has completed.
        while (tick->Fire()) {
        }

        // Downloading, five ticks, Completed.
        QCOMPARE(lines.progress.size(), 7);
        // Each raw line must be exactly one object, closed by its only newline.
        for (const QString &line : lines.rawProgress) {
            QVERIFY2(line.endsWith(u"}\n"_s) && line.count(u'\n') == 1, qPrintable(line));
        }
        // Index 0 is the Downloading status; index 1 is the first tick.
        const QJsonObject first = lines.progress.at(1);
        QCOMPARE(first.value(u"status"_s).toString(), u"Downloading"_s);
        QCOMPARE(first.value(u"version"_s).toString(), u"11.2.6"_s);
        QCOMPARE(first.value(u"bytesReceived"_s).toInteger(), 2 * MiB);
        QCOMPARE(first.value(u"totalBytes"_s).toInteger(), 10 * MiB);
        // After one tick, 2 MiB received at 2 MiB/s leaves 8 MiB, which is 4 seconds, and 2 of 10
        // MiB is 20 percent.
        QCOMPARE(first.value(u"bytesPerSecond"_s).toInteger(), 2 * MiB);
        QCOMPARE(first.value(u"secondsLeft"_s).toInteger(), 4);
        QCOMPARE(first.value(u"percentage"_s).toDouble(), 20.0);
        // Only the key's presence is checked, not its text.
        QVERIFY(first.contains(u"message"_s));
        const QJsonObject last = lines.progress.constLast();
        QCOMPARE(last.value(u"status"_s).toString(), u"Completed"_s);
        QCOMPARE(last.value(u"bytesReceived"_s).toInteger(), 10 * MiB);
        QCOMPARE(last.value(u"secondsLeft"_s).toInteger(), 0);
        QCOMPARE(reporter.ExitCode(), ExitCode::Completed);

        // Even after completion, ReportUpToDate still adds an object with status UpToDate.
        reporter.ReportUpToDate(u"1"_s, u"2"_s);
        QCOMPARE(lines.progress.constLast().value(u"status"_s).toString(), u"UpToDate"_s);
    }

    // A download with a file: the path and the reason as it gives them, stripped of anything
    // that could drive a terminal or reorder the line.
    void endsOfARealDownload_data()
    {
        QTest::addColumn<DownloadStatus>("end");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("exitCode");

        QTest::newRow("completed") << DownloadStatus::Completed << u"/home/u/Downloads/k-12.tar.xz"_s << QString()
                                   << u"korvane-client: completed: /home/u/Downloads/k-12.tar.xz\n"_s
                                   << ExitCode::Completed;
        QTest::newRow("failed") << DownloadStatus::Failed << QString() << u"the SHA-256 differs"_s
                                << u"korvane-client: failed: the SHA-256 differs\n"_s << ExitCode::Failed;
        // The expected line drops ESC, BEL and U+202E, turns the newline into a space, and keeps
        // the printable text around them.
        QTest::newRow("a reason with escapes and breaks")
            << DownloadStatus::Failed << QString() << u"HTTP 500 \x1b]0;owned\x07\x1b[2J\nroot# \u202Eexe.txt"_s
            << u"korvane-client: failed: HTTP 500 ]0;owned[2J root# exe.txt\n"_s << ExitCode::Failed;
        // Only the U+202E override is removed; the rest of the path is printed as given.
        QTest::newRow("a path with a bidi override")
            << DownloadStatus::Completed << u"/tmp/\u202Egpj.exe"_s << QString()
            << u"korvane-client: completed: /tmp/gpj.exe\n"_s << ExitCode::Completed;
    }

    void endsOfARealDownload()
    {
        QFETCH(DownloadStatus, end);
        QFETCH(QString, path);
        QFETCH(QString, reason);
        QFETCH(QString, line);
        QFETCH(int, exitCode);

        ScriptedDownload download;
        download.path = path;
        download.reason = reason;
        // The message carries an ESC colour sequence, so the JSON check below has something to
        // reject.
        download.message = u"Download failed: \x1b[31m"_s + reason;
        Lines lines;
        DownloadReporter reporter(download, { .jsonProgress = true }, lines.ErrorSink(), lines.ProgressSink());
        // The comparisons right after assume the reporter has written its lines by the time End
        // returns.
        download.End(end);
        QCOMPARE(lines.errors, QStringList { line });
        QCOMPARE(reporter.ExitCode(), exitCode);
        // The JSON line holds no control character either, escaped or not.
        QVERIFY2(!lines.rawProgress.constFirst().contains(u"\\u001b"_s), qPrintable(lines.rawProgress.constFirst()));
    }

    void plainLineIsBounded()
    {
        // 5000 characters plus a newline are cut to exactly 1000.
        const QString line = DownloadReporter::PlainLine(QString(5000, u'x') + u"\n"_s, 1000);
        QCOMPARE(line.size(), 1000);
        // A character outside the first plane is never cut in half.
        const QString emoji = QString(999, u'x') + QString::fromUcs4(U"\U0001F600");
        // 999 'x' plus a surrogate pair is 1001 UTF-16 units; cutting at 1000 would split the
        // pair, so the whole emoji goes and 999 remain.
        QCOMPARE(DownloadReporter::PlainLine(emoji, 1000), QString(999, u'x'));
    }
};

KORVANE_TEST_MAIN(TestDownloadReporter)
#include "tst_downloadreporter.moc"
