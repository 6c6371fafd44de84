// The real program in its machine mode (--feed … --no-window), as a script or CI runs it: what it
// prints and the exit code each outcome ends with.
#include <Services/DownloadReporter.h>

#include <FaultyHttpServer.h>
#include <LoggingProxy.h>
#include <NginxServer.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QDir>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using Korvane::Testing::FaultyHttpServer;
using Korvane::Testing::LoggingProxy;
using Korvane::Testing::NginxServer;
using Fault = FaultyHttpServer::Fault;
namespace ExitCode = Korvane::Client::Services::ExitCode;

// Registers QList<Fault> as a metatype so it can be a QTest data column that outcomes reads with
// QFETCH.
Q_DECLARE_METATYPE(QList<FaultyHttpServer::Fault>)

namespace {

// What one run of the program left behind: its exit code, its standard output as raw bytes, and
// its standard error decoded from the local encoding.
struct Run
{
    // Stays -1 when the process did not exit normally, because Client reports a crash or kill that
    // way, so no expected exit code can match such a run.
    int exitCode = -1;
    QByteArray output;
    QString error;
};

// Runs the program while this test's event loop serves its files; with `cancelWhen`, sends it
// SIGTERM once that holds.
Run Client(const QStringList &arguments, const std::function<bool()> &cancelWhen = {},
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    // This must come before start, because the environment is taken when the process starts; it is
    // how a test hands the program http_proxy and no_proxy.
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KORVANE_CLIENT_EXECUTABLE), arguments);
    // Standard error is collected on every poll and once more after the process ends, so lines
    // written at any point reach the result.
    QByteArray error;
    // Guards the terminate call so SIGTERM is sent at most once, and cancelWhen is no longer
    // evaluated after that.
    bool cancelled = false;
    (void)QTest::qWaitFor(
        [&] {
            error += process.readAllStandardError();
            if (cancelWhen && !cancelled && cancelWhen()) {
                process.terminate();
                cancelled = true;
            }
            // qWaitFor runs this test's event loop between polls, which is what lets the servers
            // living in this process answer the program; it gives up after 30 seconds.
            return process.state() == QProcess::NotRunning;
        },
        30'000);
    // After the timeout the program is killed and reaped; its exit status is then not a normal
    // exit, so the returned exit code is -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    error += process.readAllStandardError();
    // Standard output is read only here, once the process has ended.
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
        QString::fromLocal8Bit(error) };
}

// True only if the file opened and truncated and every byte was written; a short write counts as
// failure.
bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Serves an update and its feed from nginx (http, or https with a test authority the program does
// not know), by a name that only the logging proxy resolves.
struct UpdateServer
{
    explicit UpdateServer(bool https)
    {
        QVERIFY(root.isValid());
        const QString www = root.filePath(u"www"_s);
        QVERIFY(QDir().mkpath(www));
        NginxServer::Options options;
        // With https the server gets a certificate and key from a freshly made test authority, and
        // authority keeps the path of that authority's certificate; nothing in this file passes it
        // to the program.
        if (https) {
            const QString certificates = root.filePath(u"certificates"_s);
            QVERIFY(QDir().mkpath(certificates));
            QString error;
            QVERIFY2(Korvane::Testing::MakeTestCertificates(certificates, error), qPrintable(error));
            options.certificateFile = certificates + u"/server.crt"_s;
            options.keyFile = certificates + u"/server.key"_s;
            authority = certificates + u"/ca.crt"_s;
        }
        server = std::make_unique<NginxServer>(www, options);
        QString error;
        QVERIFY2(server->Start(error), qPrintable(error));
        // A 200 KiB body of 'p' bytes; the feed's size and sha256 are derived from exactly these
        // bytes, so a complete download matches them.
        const QByteArray body(200 * 1024, 'p');
        QVERIFY(WriteFile(www + u"/file.bin"_s, body));
        // The feed's url comes from Url, so fetching the file also needs the proxy; its size here
        // is 204800.
        QVERIFY(WriteFile(www + u"/feed.json"_s,
            u"{\"version\": \"12.0.1\", \"url\": \"%1\", \"size\": %2, \"sha256\": \"%3\"}"_s
                .arg(Url(u"/file.bin"_s).toString())
                .arg(body.size())
                .arg(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex()))
                .toUtf8()));
        // Set last: a failing QVERIFY above only returns from the constructor, leaving ready false
        // so the test's own QVERIFY(update.ready) stops it.
        ready = true;
    }

    // A URL on the server by the name only the logging proxy knows.
    [[nodiscard]] QUrl Url(const QString &path) const
    {
        // Only the host is replaced; the server's port is kept, which the proxy test uses to build
        // the host:port text it expects in logs and messages.
        QUrl url = server->Url(path);
        url.setHost(QString::fromLatin1(LoggingProxy::KnownHost));
        return url;
    }

    // Declared before server, so the server is destroyed before the directory it serves from is
    // removed.
    QTemporaryDir root;
    std::unique_ptr<NginxServer> server;
    QString authority;
    bool ready = false;
};

} // namespace

class TestMachineMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row gives extra options, server faults, a replacement feed version, whether to cancel,
    // the exit code, the starts of the standard error lines in order, and whether the server was
    // asked for anything.
    void outcomes_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<QString>("feedVersion");
        QTest::addColumn<bool>("cancel"); // once the file is asked for
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("lines"); // the starts of the lines on standard error
        QTest::addColumn<bool>("fetched");

        const QString downloading = u"korvane-client: downloading 12.0.1"_s;
        const QString completed = u"korvane-client: completed: "_s;
        const QList<Fault> none;
        QTest::newRow("completed") << QStringList() << none << QString() << false << ExitCode::Completed
                                   << QStringList { downloading, completed } << true;
        QTest::newRow("newer than the current version")
            << QStringList { u"--current-version"_s, u"12.0.0"_s } << none << QString() << false
            << ExitCode::Completed << QStringList { downloading, completed } << true;
        // An equal version is not newer, so nothing is fetched and the run ends up to date.
        QTest::newRow("the current version")
            << QStringList { u"--current-version"_s, u"12.0.1"_s } << none << QString() << false
            << ExitCode::UpToDate
            << QStringList { u"korvane-client: up to date: the update's version 12.0.1 is not newer than 12.0.1"_s }
            << false;
        // The feed's 12.0.1 is older than 12.0.10, so this also ends up to date without a request.
        QTest::newRow("older than the current version")
            << QStringList { u"--current-version"_s, u"12.0.10"_s } << none << QString() << false
            << ExitCode::UpToDate << QStringList { u"korvane-client: up to date: "_s } << false;
        // The replacement version text goes into the feed itself, and the run fails before any
        // request reaches the server.
        QTest::newRow("a feed version that is not one")
            << QStringList { u"--current-version"_s, u"1.0"_s } << none << u"not a version"_s << false
            << ExitCode::Failed
            // Refused as the feed is read: a version is also what the window shows.
            << QStringList { u"korvane-client: failed: the update feed "_s }
            << false;
        // The server still answers with the file, so a request is made, but the download ends in
        // failure.
        QTest::newRow("wrong bytes") << QStringList() << QList<Fault> { Fault::WrongBytes } << QString() << false
                                     << ExitCode::Failed << QStringList { downloading, u"korvane-client: failed: "_s }
                                     << true;
        // Stall keeps the transfer open, so the SIGTERM sent after the first request arrives
        // mid-download and must end with the cancelled code.
        QTest::newRow("cancelled") << QStringList() << QList<Fault> { Fault::Stall } << QString() << true
                                   << ExitCode::Cancelled
                                   << QStringList { downloading, u"korvane-client: cancelled"_s } << true;
    }

    void outcomes()
    {
        QFETCH(QStringList, options);
        QFETCH(QList<Fault>, faults);
        QFETCH(QString, feedVersion);
        QFETCH(bool, cancel);
        QFETCH(int, exitCode);
        QFETCH(QStringList, lines);
        QFETCH(bool, fetched);

        QTemporaryDir directory;
        // Serves 256 KiB of 'k' bytes; WriteFeed writes a feed describing them.
        FaultyHttpServer server(QByteArray(256 * 1024, 'k'));
        server.SetFaults(faults);
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        // An empty feedVersion keeps the feed exactly as WriteFeed wrote it.
        if (!feedVersion.isEmpty()) {
            QFile file(feed);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Every "12.0.1" in the feed text is replaced; readAll leaves the position at the end,
            // and resize(0) moves it back to the start, so the new text is written from offset
            // zero.
            QByteArray json = file.readAll().replace("12.0.1", feedVersion.toUtf8());
            QVERIFY(file.resize(0) && file.write(json) == json.size());
        }

        const Run run = Client(
            QStringList { u"--feed"_s, feed, u"--output"_s, directory.filePath(u"out"_s), u"--no-window"_s } + options,
            cancel ? std::function<bool()>([&] { return !server.Requests().isEmpty(); }) : std::function<bool()>());
        QCOMPARE(run.exitCode, exitCode);
        // Empty parts are dropped, so the trailing newline adds no line; the count must then match
        // exactly, and each printed line must start with its expected text.
        const QStringList printed = run.error.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(printed.size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            QVERIFY2(printed[i].startsWith(lines[i]), qPrintable(run.error));
        }
        // Without --progress, machine mode writes nothing to standard output.
        QVERIFY(run.output.isEmpty());
        QCOMPARE(!server.Requests().isEmpty(), fetched);
        if (exitCode == ExitCode::Completed) {
            // On completion the last line names the saved file, which lands under out in the
            // temporary directory.
            QVERIFY2(printed.constLast().contains(directory.filePath(u"out/file.bin"_s)), qPrintable(run.error));
        }
    }

    void jsonLines()
    {
        QTemporaryDir directory;
        FaultyHttpServer server(QByteArray(256 * 1024, 'k'));
        const QString feed = directory.filePath(u"feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        const Run run = Client({ u"--feed"_s, feed, u"--output"_s, directory.path(), u"--no-window"_s,
            u"--progress=json"_s });
        QCOMPARE(run.exitCode, ExitCode::Completed);
        // The final newline leaves an empty last element, so at least three elements means at
        // least two JSON objects.
        const QList<QByteArray> lines = run.output.split('\n');
        QVERIFY(lines.size() >= 3);
        QVERIFY(lines.constLast().isEmpty());
        QList<QJsonObject> objects;
        // Every line except that empty last one must parse as a JSON object.
        for (const QByteArray &line : lines.mid(0, lines.size() - 1)) {
            QJsonParseError parseError;
            const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
            QVERIFY2(document.isObject(), line.constData());
            objects << document.object();
        }
        QCOMPARE(objects.constFirst().value(u"status"_s).toString(), u"Downloading"_s);
        QCOMPARE(objects.constLast().value(u"status"_s).toString(), u"Completed"_s);
        // The last object's counts equal the 256 KiB the server holds.
        QCOMPARE(objects.constLast().value(u"bytesReceived"_s).toInteger(), 256 * 1024);
        QCOMPARE(objects.constLast().value(u"totalBytes"_s).toInteger(), 256 * 1024);
        QCOMPARE(objects.constLast().value(u"version"_s).toString(), u"12.0.1"_s);
    }

    void throughTheEnvironmentsProxy_data()
    {
        QTest::addColumn<bool>("https");
        QTest::addColumn<QString>("proxyUser");       // the proxy wants these credentials
        QTest::addColumn<QString>("userInfo");        // … and http_proxy / https_proxy give these
        QTest::addColumn<QString>("noProxy");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("failure");         // how the line that says so begins
        QTest::addColumn<QStringList>("passed");      // %1: the server's name and port

        // Request lines the proxy should log, in order; %1 becomes the server's host:port once it
        // is known.
        const QStringList both { u"GET http://%1/feed.json"_s, u"GET http://%1/file.bin"_s };
        QTest::newRow("http_proxy") << false << QString() << QString() << QString() << ExitCode::Completed
                                    << QString() << both;
        // Asked directly, a name that only the proxy knows is not found.
        QTest::newRow("no_proxy names the server")
            << false << QString() << QString() << u"localhost,update.korvane.test"_s << ExitCode::Failed
            << u"korvane-client: failed: cannot read the update feed http://%1/feed.json: host update.korvane.test not found"_s
            << QStringList();
        // A leading-dot entry matches the server's name inside that domain, so the program again
        // connects directly and fails.
        QTest::newRow("no_proxy names its domain")
            << false << QString() << QString() << u".korvane.test"_s << ExitCode::Failed
            << u"korvane-client: failed: cannot read the update feed http://%1/feed.json: host update.korvane.test not found"_s
            << QStringList();
        // Per this row, an entry without the leading dot does not match the server's name, so both
        // requests still go through the proxy.
        QTest::newRow("no_proxy names another host")
            << false << QString() << QString() << u"korvane.test,localhost"_s << ExitCode::Completed << QString() << both;
        QTest::newRow("credentials in the proxy's URL") << false << u"korvane:pr0xy-s3cret"_s << u"korvane:pr0xy-s3cret"_s
                                                        << QString() << ExitCode::Completed << QString() << both;
        // The proxy turns these credentials away, and the program reports that for the feed,
        // leaving no accepted request in the log.
        QTest::newRow("wrong credentials") << false << u"korvane:pr0xy-s3cret"_s << u"korvane:wr0ng-s3cret"_s
                                           << QString() << ExitCode::Failed
                                           << u"korvane-client: failed: cannot read the update feed http://%1/feed.json: "
                                              "the proxy refused its credentials for http://%1/feed.json"_s
                                           << QStringList();
        // Through the proxy's tunnel to a server whose authority the program does not trust.
        QTest::newRow("https_proxy") << true << QString() << QString() << QString() << ExitCode::Failed
                                     << u"korvane-client: failed: cannot read the update feed https://%1/feed.json: TLS error"_s
                                     << QStringList { u"CONNECT %1"_s };
    }

    // The feed and the file both go through the proxy the environment names, unless no_proxy
    // names their server; the proxy's credentials answer it, and appear in nothing printed.
    void throughTheEnvironmentsProxy()
    {
        QFETCH(bool, https);
        QFETCH(QString, proxyUser);
        QFETCH(QString, userInfo);
        QFETCH(QString, noProxy);
        QFETCH(int, exitCode);
        QFETCH(QString, failure);
        QFETCH(QStringList, passed);

        UpdateServer update(https);
        QVERIFY(update.ready);
        // proxyUser is split at its first colon into the user and password the proxy demands; an
        // empty proxyUser gives two empty parts.
        LoggingProxy proxy(proxyUser.section(u':', 0, 0), proxyUser.section(u':', 1));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only the variable for this row's scheme is set, and the proxy's URL carries userInfo as
        // its credentials.
        environment.insert(https ? u"https_proxy"_s : u"http_proxy"_s, proxy.Url(userInfo));
        // Any inherited no_proxy is removed, so the machine's own setting cannot change the
        // outcome.
        environment.remove(u"no_proxy"_s);
        if (!noProxy.isEmpty()) {
            environment.insert(u"no_proxy"_s, noProxy);
        }
        QTemporaryDir output;
        const Run run = Client({ u"--feed"_s, update.Url(u"/feed.json"_s).toString(), u"--output"_s, output.path(),
                                   u"--no-window"_s, u"--progress=json"_s },
            {}, environment);
        QCOMPARE(run.exitCode, exitCode);

        // The server's URL under the proxy-only name; its host and port form the text substituted
        // for %1.
        const QUrl origin = update.Url({});
        const QString authority = u"%1:%2"_s.arg(origin.host()).arg(origin.port());
        QStringList expected;
        for (const QString &line : std::as_const(passed)) {
            expected << line.arg(authority);
        }
        QStringList accepted = proxy.Log();
        // Lines starting with 407, the proxy's authentication refusals, are dropped so that only
        // requests it passed on are compared.
        accepted.removeIf([](const QString &line) { return line.startsWith(u"407 "_s); });
        QCOMPARE(accepted, expected);
        if (exitCode == ExitCode::Completed) {
            QVERIFY(QFile::exists(output.filePath(u"file.bin"_s)));
        } else {
            // The failure line may be the first line or follow another, so it is matched at a line
            // start either way.
            QVERIFY2(run.error.contains(u'\n' + failure.arg(authority)) || run.error.startsWith(failure.arg(authority)),
                qPrintable(run.error));
        }
        if (!proxyUser.isEmpty()) {
            // The credentials reached the proxy (which refused those that were wrong), and
            // nothing the program printed shows them.
            QVERIFY(proxy.Heads().contains("Proxy-Authorization: Basic " + userInfo.toUtf8().toBase64()));
            // The password is the text after the first colon of userInfo.
            const QString password = userInfo.section(u':', 1);
            QVERIFY2(!run.error.contains(password), qPrintable(run.error));
            QVERIFY(!run.output.contains(password.toUtf8()));
        }
    }

    void aFeedThatCannotBeReadFails()
    {
        QTemporaryDir directory;
        const QString missing = directory.filePath(u"missing.json"_s);
        // The feed is a local path that does not exist; the whole of standard error must be the
        // single failure line carrying the system's message.
        const Run run = Client({ u"--feed"_s, missing, u"--no-window"_s });
        QCOMPARE(run.exitCode, ExitCode::Failed);
        QCOMPARE(run.error,
            u"korvane-client: failed: cannot read the update feed %1: No such file or directory\n"_s.arg(missing));
    }
};

KORVANE_TEST_MAIN(TestMachineMode)
#include "tst_machinemode.moc"
