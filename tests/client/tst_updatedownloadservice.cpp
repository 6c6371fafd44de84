/*
 * Drives UpdateDownloadService from its update check to the download it hands over. Check builds
 * the service with a feed location, an optional installed version, a timeout and a factory lambda.
 * The lambda records each offered version and returns either a MockDownloadService or an error.
 * Check also collects every status and message the service raises. Each test writes or serves a
 * feed and waits for the stage to leave Checking, then checks the stage, status, message, failure
 * reason and, through DownloadReporter, the exit code. Restart, which is Stop then Start, must
 * read the feed again.
 */
#include <Models/DownloadStatistics.h>
#include <Services/DownloadReporter.h>
#include <Services/MockDownloadService.h>
#include <Services/Update/UpdateDownloadService.h>

#include <FaultyHttpServer.h>
#include <SilentServer.h>
#include <TestMain.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Korvane::Client::Services::DownloadReporter;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::IDownloadService;
using Korvane::Client::Services::MockDownloadService;
using Korvane::Client::Services::Update::UpdateDownloadService;
using Korvane::Client::Services::Update::UpdateFeed;
using Korvane::Client::Services::Update::Version;
using Stage = UpdateDownloadService::Stage;
namespace ExitCode = Korvane::Client::Services::ExitCode;

// Registers Stage with the meta-type system so that versions_data can use it as a data column.
Q_DECLARE_METATYPE(UpdateDownloadService::Stage)

namespace {

// A valid feed in which only the version varies. The URL, size and digest are fixed, and the
// service passes them to the factory, which returns a mock.
QByteArray FeedJson(const QString &version)
{
    return u"{\"version\":\"%1\",\"url\":\"http://127.0.0.1:9/file.bin\",\"size\":3,"
           "\"sha256\":\"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\"}"_s.arg(version)
        .toUtf8();
}

// A failed QVERIFY or QCOMPARE returns from this helper only; the failure is still recorded, but
// the calling test carries on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The service under test, with the feeds it handed over and every status and message it raised.
struct Check
{
    // The factory runs only when the check answers, after this constructor has returned. It
    // records the version, and when downloadError is set it reports that text through error and
    // returns an empty pointer instead of a download.
    explicit Check(const QString &feed, std::optional<Version> installed = std::nullopt,
        std::chrono::milliseconds timeout = 30s)
        : service({ feed, std::move(installed), timeout }, [this](UpdateFeed feed, QString &error) {
            handedOver << feed.version;
            if (!downloadError.isEmpty()) {
                error = downloadError;
                return std::shared_ptr<IDownloadService>();
            }
            return std::shared_ptr<IDownloadService>(std::make_shared<MockDownloadService>());
        })
    {
        // Kept for the Check's lifetime; statuses and messages collect every change raised from
        // construction on.
        subscriptions.push_back(service.StatusChanged().Subscribe([this](DownloadStatus status) { statuses << status; }));
        subscriptions.push_back(service.MessageChanged().Subscribe([this](const QString &message) { messages << message; }));
    }

    bool WaitWhileChecking(int timeoutMs = 10000)
    {
        // Polls with the event loop running until the stage leaves Checking, and returns false if
        // the service is still checking after timeoutMs; callers wrap the call in QVERIFY.
        return QTest::qWaitFor([this] { return service.CurrentStage() != Stage::Checking; }, timeoutMs);
    }

    void Restart()
    {
        service.Stop();
        service.Start();
    }

    // Tests may set this after construction, because the factory that reads it runs only once the
    // check answers in the event loop.
    QString downloadError;
    QStringList handedOver;
    // Declared after downloadError and handedOver, which the factory uses, and before the lists
    // filled by the subscriptions. Members are destroyed in reverse order, so the subscriptions go
    // before the service.
    UpdateDownloadService service;
    QList<DownloadStatus> statuses;
    QStringList messages;
    std::vector<Korvane::Kit::Subscription> subscriptions;
};

} // namespace

class tst_UpdateDownloadService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Until the feed has answered, nothing can start and the message says what is going on; the
    // answer comes through the event loop, never inside the constructor.
    void checksFirstWithoutWaiting()
    {
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        WriteFile(feed, FeedJson(u"12.0.1"_s));
        Check check(feed);
        QCOMPARE(check.service.CurrentStage(), Stage::Checking);
        QCOMPARE(check.service.Status(), DownloadStatus::NotStarted);
        // Start does nothing while checking: the status is still NotStarted after it.
        QVERIFY(!check.service.CanStart());
        QCOMPARE(check.service.Message(), u"Checking for an update: %1"_s.arg(feed));
        QVERIFY(!check.service.Statistics()->Version().isValid());
        check.service.Start();
        QCOMPARE(check.service.Status(), DownloadStatus::NotStarted);

        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.CurrentStage(), Stage::Ready);
        QCOMPARE(check.handedOver, QStringList { u"12.0.1"_s });
        QVERIFY(check.service.CanStart());
        // The feed says 3 bytes, but the total reads 10 MiB, so this figure comes from the
        // download that was handed over and not from the feed.
        QCOMPARE(check.service.Statistics()->TotalBytesToReceive(), 10 * 1024 * 1024);
        // From here the download runs, and the service passes it on.
        check.service.Start();
        QCOMPARE(check.service.Status(), DownloadStatus::Downloading);
        check.service.Pause();
        QCOMPARE(check.service.Status(), DownloadStatus::Paused);
        // Only these two changes were recorded: reaching Ready raised no status change.
        QCOMPARE(check.statuses, (QList { DownloadStatus::Downloading, DownloadStatus::Paused }));
    }

    void versions_data()
    {
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("installed");
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("message");

        const QString upToDate = u"Up to date: the update's version %1 is not newer than %2, the one installed"_s;
        // Versions are compared as numbers, not text: 11.2.10 is newer than 11.2.9, 11.3 equals
        // 11.3.0, and a release outranks its -rc1 candidate. With no installed version, any valid
        // offer counts as newer.
        QTest::newRow("newer") << u"11.2.10"_s << u"11.2.9"_s << Stage::Ready << QString();
        QTest::newRow("release after its candidate") << u"12.0.0"_s << u"12.0.0-rc1"_s << Stage::Ready << QString();
        QTest::newRow("no installed version") << u"1.0"_s << QString() << Stage::Ready << QString();
        QTest::newRow("equal") << u"11.3"_s << u"11.3.0"_s << Stage::UpToDate << upToDate.arg(u"11.3"_s, u"11.3.0"_s);
        QTest::newRow("older") << u"11.2.9"_s << u"11.2.10"_s << Stage::UpToDate
                               << upToDate.arg(u"11.2.9"_s, u"11.2.10"_s);
        QTest::newRow("candidate of the installed") << u"12.0.0-rc1"_s << u"12.0.0"_s << Stage::UpToDate
                                                    << upToDate.arg(u"12.0.0-rc1"_s, u"12.0.0"_s);
        // A version that cannot be parsed fails the check itself, and no download is handed over.
        QTest::newRow("not a version") << u"not a version"_s << u"11.2.6"_s << Stage::CheckFailed
                                       << u"Update check failed: the update feed %1 is malformed: \"version\" is not a "
                                          "version (numbers separated by dots, such as 11.2.6 or 12.0.0-rc1)"_s;
    }

    // The feed's version against the installed one: only a newer one is handed to the download.
    void versions()
    {
        QFETCH(QString, offered);
        QFETCH(QString, installed);
        QFETCH(Stage, stage);
        QFETCH(QString, message);
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        WriteFile(feed, FeedJson(offered));
        // An empty installed column means no installed version; otherwise the text is parsed and
        // passed in.
        Check check(feed, installed.isEmpty() ? std::nullopt : Version::Parse(installed));
        // Built before the check answers, so it sees every change. Its exit code is Cancelled for
        // a service left at Ready, UpToDate when the feed offers nothing newer, and Failed when
        // the check fails.
        DownloadReporter reporter(check.service, {}, {}, {});
        QVERIFY(check.WaitWhileChecking());

        QCOMPARE(check.service.CurrentStage(), stage);
        QCOMPARE(check.handedOver, stage == Stage::Ready ? QStringList { offered } : QStringList());
        QCOMPARE(check.service.CanStart(), stage == Stage::Ready);
        QCOMPARE(check.service.UpToDate(), stage == Stage::UpToDate);
        // Only a failed check also marks the download status Failed; an up-to-date service stays
        // NotStarted.
        QCOMPARE(check.service.Status(), stage == Stage::CheckFailed ? DownloadStatus::Failed : DownloadStatus::NotStarted);
        QCOMPARE(reporter.ExitCode(), stage == Stage::UpToDate ? ExitCode::UpToDate
                : stage == Stage::CheckFailed                   ? ExitCode::Failed
                                                                : ExitCode::Cancelled);
        if (!message.isEmpty()) {
            // Only the malformed row still holds %1, for the feed's path; the up-to-date messages
            // already had their versions filled in.
            QCOMPARE(check.service.Message(), message.contains(u"%1"_s) ? message.arg(feed) : message);
        }
        if (stage == Stage::UpToDate) {
            // When up to date, the statistics still report the offered version, as written in the
            // feed.
            QCOMPARE(check.service.Statistics()->Version().toString(), offered);
        }
    }

    void unusableFeedsFailAndRestartReadsAgain_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::addColumn<QString>("reason");
        // Each reason stops at ": " because only the start is compared; the detail after it
        // depends on the cause.
        QTest::newRow("missing") << QByteArray() << u"cannot read the update feed %1: "_s;
        QTest::newRow("not json") << QByteArray("<html>") << u"the update feed %1 is malformed: "_s;
        QTest::newRow("no version") << QByteArray("{\"url\":\"http://127.0.0.1:9/f\"}")
                                    << u"the update feed %1 is malformed: "_s;
    }

    // A feed that cannot be read or says nothing usable ends in Failed with its reason; Restart
    // reads it again, and a good one then goes on to the download.
    void unusableFeedsFailAndRestartReadsAgain()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        if (!content.isEmpty()) {
            WriteFile(feed, content);
        }
        Check check(feed);
        DownloadReporter reporter(check.service, {}, {}, {});
        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.CurrentStage(), Stage::CheckFailed);
        QCOMPARE(check.service.Status(), DownloadStatus::Failed);
        QVERIFY2(check.service.FailureReason().startsWith(reason.arg(feed)), qPrintable(check.service.FailureReason()));
        // The message is the reason with a fixed prefix.
        QCOMPARE(check.service.Message(), u"Update check failed: "_s + check.service.FailureReason());
        QCOMPARE(reporter.ExitCode(), ExitCode::Failed);
        QVERIFY(check.handedOver.isEmpty());

        // A good feed replaces the bad one at the same path. Restart goes straight back to
        // Checking, and the next answer reaches Ready with the reason cleared.
        WriteFile(feed, FeedJson(u"12.0.1"_s));
        check.Restart();
        QCOMPARE(check.service.CurrentStage(), Stage::Checking);
        QCOMPARE(check.service.Status(), DownloadStatus::NotStarted);
        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.CurrentStage(), Stage::Ready);
        QVERIFY(check.service.FailureReason().isEmpty());
        QCOMPARE(check.handedOver, QStringList { u"12.0.1"_s });
    }

    // A server that takes the connection and never answers: the check says so until its time is
    // up, then fails; Restart asks again at once, even while a request still hangs.
    void aFeedServerThatNeverAnswers()
    {
        Korvane::Testing::SilentServer server;
        // A 300 ms timeout keeps the test short; the failure reason states it as 0.3 s.
        Check check(server.Url(), std::nullopt, 300ms);
        QTRY_COMPARE(server.Connections(), 1);
        QCOMPARE(check.service.CurrentStage(), Stage::Checking);
        // Restarting while the first request still hangs opens a second connection at once instead
        // of waiting for the first to time out.
        check.Restart();
        QTRY_COMPARE(server.Connections(), 2);
        QCOMPARE(check.service.CurrentStage(), Stage::Checking);

        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.CurrentStage(), Stage::CheckFailed);
        QCOMPARE(check.service.FailureReason(),
            u"cannot read the update feed %1: no complete answer within 0.3 s"_s.arg(server.Url()));
        // After the timeout has failed the check, Restart asks again, which makes a third
        // connection.
        check.Restart();
        QTRY_COMPARE(server.Connections(), 3);
        QCOMPARE(check.service.CurrentStage(), Stage::Checking);
    }

    // A feed over HTTP goes on to the download like a local one.
    void aFeedOverHttp()
    {
        Korvane::Testing::FaultyHttpServer server(QByteArray(1024, 'k'));
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        // WriteFeed fills the local file, and a second server then serves its bytes, so the check
        // reads the feed over HTTP; the version handed over shows it is 12.0.1.
        QVERIFY(server.WriteFeed(feed));
        QFile file(feed);
        QVERIFY(file.open(QIODevice::ReadOnly));
        Korvane::Testing::FaultyHttpServer feedServer(file.readAll());
        Check check(feedServer.Url(u"/feed.json"_s).toString());
        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.CurrentStage(), Stage::Ready);
        QCOMPARE(check.handedOver, QStringList { u"12.0.1"_s });
    }

    // A download that cannot be made (an unusable key) fails the check with its reason.
    void aDownloadThatCannotBeMadeFails()
    {
        QTemporaryDir directory;
        const QString feed = directory.filePath(u"feed.json"_s);
        WriteFile(feed, FeedJson(u"12.0.1"_s));
        Check check(feed);
        // Set before the check answers. The factory then returns no download, and this text
        // becomes the failure reason unchanged, with the status Failed.
        check.downloadError = u"the public key is not 32 bytes"_s;
        QVERIFY(check.WaitWhileChecking());
        QCOMPARE(check.service.Status(), DownloadStatus::Failed);
        QCOMPARE(check.service.FailureReason(), u"the public key is not 32 bytes"_s);
    }
};

KORVANE_TEST_MAIN(tst_UpdateDownloadService)
#include "tst_updatedownloadservice.moc"
