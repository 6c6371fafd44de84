#include <Models/DownloadStatistics.h>
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateSource.h>

#include <ManualTimer.h>

#include <FaultyHttpServer.h>
#include <NginxServer.h>
#include <TestKey.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Korvane::Client::Services::DownloadStatus;
using Korvane::Client::Services::Update::DownloadSettings;
using Korvane::Client::Services::Update::HttpDownloadService;
using Korvane::Client::Services::Update::SignatureCheck;
using Korvane::Client::Services::Update::UpdateFeed;
using Korvane::Testing::FaultyHttpServer;
using Korvane::Testing::TestKey;
using Korvane::Testing::NginxServer;
using Fault = FaultyHttpServer::Fault;

Q_DECLARE_METATYPE(FaultyHttpServer::Fault)
Q_DECLARE_METATYPE(QList<FaultyHttpServer::Fault>)

namespace {
constexpr int Timeout = 30000;
constexpr qint64 KiB = 1024;

QByteArray Payload(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

UpdateFeed FeedFor(const QUrl &url, const QByteArray &payload)
{
    return { .version = u"12.0.1"_s,
        .fileUrl = url,
        .size = payload.size(),
        .sha256 = QCryptographicHash::hash(payload, QCryptographicHash::Sha256),
        .signature = {},
        .feedSignature = {},
        .urlText = url.toString() };
}

// A service and what it reported.
struct Download
{
    std::unique_ptr<HttpDownloadService> service;
    QList<DownloadStatus> statuses;
    int completions = 0;
    std::vector<Korvane::Kit::Subscription> subscriptions;

    explicit Download(DownloadSettings settings, std::unique_ptr<SignatureCheck> check = nullptr)
        : service(std::make_unique<HttpDownloadService>(std::move(settings), std::move(check)))
    {
        subscriptions.push_back(service->StatusChanged().Subscribe([this](DownloadStatus s) { statuses << s; }));
        subscriptions.push_back(service->DownloadCompleted().Subscribe([this] { ++completions; }));
    }

    // Starts and waits until the download has completed or failed.
    [[nodiscard]] DownloadStatus StartAndWait()
    {
        service->Start();
        (void)QTest::qWaitFor(
            [this] {
                return service->Status() == DownloadStatus::Completed || service->Status() == DownloadStatus::Failed;
            },
            Timeout);
        return service->Status();
    }

    [[nodiscard]] qint64 PartialSize() const { return QFileInfo(service->PartialFilePath()).size(); }
};

// The access log's lines for `path`.
QList<QByteArray> Requests(const NginxServer &server, const QByteArray &path)
{
    QList<QByteArray> lines = server.AccessLog().split('\n');
    lines.removeIf([&](const QByteArray &line) { return !line.contains(" " + path + " "); });
    return lines;
}

QStringList FilesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Every name in `directory`: links that lead nowhere, FIFOs and devices too.
QStringList NamesIn(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Every file under `directory` with its bytes (or where its link leads).
QMap<QString, QByteArray> Snapshot(const QString &directory)
{
    QMap<QString, QByteArray> files;
    for (const QString &name : NamesIn(directory)) {
        const QFileInfo info(directory + u"/"_s + name);
        files[name] = info.isSymLink() ? "-> " + info.symLinkTarget().toUtf8() : ReadFile(info.filePath());
    }
    return files;
}

// Sets or clears a directory's immutable attribute (nothing can be created in it, not even by
// root); false where the file system or the user cannot.
bool SetImmutable(const QString &directory, bool immutable)
{
    const int fd = ::open(QFile::encodeName(directory).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// Trusts the test's certificate authority, or only the system's.
void TrustTestAuthority(const QString &caFile, bool trust)
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(QSslConfiguration::systemCaCertificates());
    if (trust) {
        configuration.addCaCertificates(caFile);
    }
    QSslConfiguration::setDefaultConfiguration(configuration);
}
} // namespace

class TestHttpDownloadService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    QString m_www;
    QByteArray m_payload = Payload(3 * 1024 * KiB, 1);
    QByteArray m_slowPayload = Payload(640 * KiB, 2);
    std::unique_ptr<NginxServer> m_http;
    std::unique_ptr<NginxServer> m_https;
    // Plain http, redirecting to m_https.
    std::unique_ptr<NginxServer> m_toHttps;
    // https that offers HTTP/2.
    std::unique_ptr<NginxServer> m_h2;
    int m_outputs = 0;

    // A fresh, empty output directory (not created yet: the service makes it).
    QString NewOutput() { return m_root.filePath(u"out-%1"_s.arg(++m_outputs)); }

    DownloadSettings Settings(const QUrl &url, const QByteArray &payload, const QString &output)
    {
        return { .feed = FeedFor(url, payload),
            .outputDirectory = output,
            .stallTimeout = 5s,
            .retryDelays = { 10ms, 20ms, 40ms } };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        m_www = m_root.filePath(u"www"_s);
        WriteFile(m_www + u"/files/update.bin"_s, m_payload);
        WriteFile(m_www + u"/slow/update.bin"_s, m_slowPayload);
        WriteFile(m_www + u"/slow/changing.bin"_s, m_slowPayload);
        WriteFile(m_www + u"/slow/restart.bin"_s, m_slowPayload);
        WriteFile(m_www + u"/slow/ticks.bin"_s, m_slowPayload);

        QString error;
        m_http = std::make_unique<NginxServer>(m_www,
            NginxServer::Options { .certificateFile = {},
                .keyFile = {},
                .serverDirectives = "location /slow/ { limit_rate 128k; }\n"
                                    // Slow until a run resumes it: then it comes at once.
                                    "location = /slow/changing.bin {\n"
                                    "    set $rate 128k;\n"
                                    "    if ($http_if_range) { set $rate 0; }\n"
                                    "    limit_rate $rate;\n"
                                    "}\n"
                                    "location = /moved { return 301 /files/update.bin; }" });
        QVERIFY2(m_http->Start(error), qPrintable(error));

        const QString certificates = m_root.filePath(u"certificates"_s);
        QDir().mkpath(certificates);
        QVERIFY2(Korvane::Testing::MakeTestCertificates(certificates, error), qPrintable(error));
        m_https = std::make_unique<NginxServer>(m_www,
            NginxServer::Options { .certificateFile = certificates + u"/server.crt"_s,
                .keyFile = certificates + u"/server.key"_s,
                .serverDirectives = "location = /to-http { return 302 http://127.0.0.1:"
                    + QByteArray::number(m_http->Port()) + "/files/update.bin; }" });
        QVERIFY2(m_https->Start(error), qPrintable(error));
        m_toHttps = std::make_unique<NginxServer>(m_www,
            NginxServer::Options { .certificateFile = {},
                .keyFile = {},
                .serverDirectives = "location = /to-https { return 302 " + m_https->Url(u"/files/update.bin"_s).toEncoded()
                    + "; }" });
        QVERIFY2(m_toHttps->Start(error), qPrintable(error));
        m_h2 = std::make_unique<NginxServer>(m_www,
            NginxServer::Options { .certificateFile = certificates + u"/server.crt"_s,
                .keyFile = certificates + u"/server.key"_s,
                .serverDirectives = {},
                .http2 = true });
        QVERIFY2(m_h2->Start(error), qPrintable(error));
    }

    void cleanup() { TrustTestAuthority({}, false); }

    // Whole downloads from nginx: what ends well is the feed's file under its own name, with no
    // partial file beside it; what fails says why and leaves no file of that name.
    void downloads_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("trustTestAuthority");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("http") << u"http"_s << u"/files/update.bin"_s << false << DownloadStatus::Completed
                              << u"Saved to "_s;
        QTest::newRow("redirect within http")
            << u"http"_s << u"/moved"_s << false << DownloadStatus::Completed << u"Saved to "_s;
        QTest::newRow("https") << u"https"_s << u"/files/update.bin"_s << true << DownloadStatus::Completed << u"Saved to "_s;
        // Qt would buffer an HTTP/2 stream whole, whatever the read buffer's size: the file comes
        // by HTTP/1.1 (the access log says which).
        QTest::newRow("https offering HTTP/2")
            << u"h2"_s << u"/files/update.bin"_s << true << DownloadStatus::Completed << u"Saved to "_s;
        // Named from where it came to where it would lead.
        QTest::newRow("redirect from https to http")
            << u"https"_s << u"/to-http"_s << true << DownloadStatus::Failed
            << u"redirect from %1 to %2 refused: it leaves https for a less secure scheme"_s.arg(
                   m_https->Url(u"/to-http"_s).toString(), m_http->Url(u"/files/update.bin"_s).toString());
        QTest::newRow("redirect from http to https")
            << u"to https"_s << u"/to-https"_s << true << DownloadStatus::Completed << u"Saved to "_s;
        QTest::newRow("404") << u"http"_s << u"/files/missing.bin"_s << false << DownloadStatus::Failed
                             << u"the server answered HTTP 404 Not Found"_s;
        QTest::newRow("certificate of an unknown authority")
            << u"https"_s << u"/files/update.bin"_s << false << DownloadStatus::Failed << u"TLS error with 127.0.0.1"_s;
    }

    void downloads()
    {
        QFETCH(QString, server);
        QFETCH(QString, path);
        QFETCH(bool, trustTestAuthority);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, message);
        TrustTestAuthority(m_root.filePath(u"certificates/ca.crt"_s), trustTestAuthority);

        const QString output = NewOutput();
        // The name comes from the file's URL, not from where a redirect leads.
        const NginxServer &host = server == u"https"_s ? *m_https
            : server == u"http"_s                      ? *m_http
            : server == u"h2"_s                        ? *m_h2
                                                       : *m_toHttps;
        const QUrl url = host.Url(path);
        Download download(Settings(url, m_payload, output));
        QCOMPARE(download.StartAndWait(), status);
        QVERIFY2(download.service->Message().contains(message), qPrintable(download.service->Message()));
        QCOMPARE(download.statuses.first(), DownloadStatus::Downloading);

        const QString name = QFileInfo(url.path()).fileName();
        if (status == DownloadStatus::Completed) {
            QCOMPARE(FilesIn(output), QStringList { name });
            QVERIFY(ReadFile(output + u"/"_s + name) == m_payload);
            QCOMPARE(download.completions, 1);
            QCOMPARE(download.service->Message(), u"Saved to "_s + output + u"/"_s + name);
            QCOMPARE(download.service->SavedFilePath(), output + u"/"_s + name);
            QVERIFY(download.service->FailureReason().isEmpty());
            const auto &figures = *download.service->Statistics();
            QCOMPARE(figures.BytesReceived(), m_payload.size());
            QCOMPARE(figures.ProgressPercentage(), 100.0);
            QCOMPARE(figures.Version(), QVariant(u"12.0.1"_s));
            QTRY_VERIFY_WITH_TIMEOUT(!Requests(host, path.toLatin1()).isEmpty(), Timeout);
            for (const QByteArray &request : Requests(host, path.toLatin1())) {
                QVERIFY2(request.contains(" HTTP/1.1\""), request.constData());
            }
        } else {
            // Not even an empty partial file from an attempt that never brought a byte.
            QCOMPARE(NamesIn(output), QStringList {});
            QCOMPARE(download.completions, 0);
            QCOMPARE(download.service->Statistics()->Speed(), 0.0);
        }
    }

    // Pause keeps the partial file and Start resumes it by range; so does a new run after the
    // window closed mid-download. nginx answers each resumption with 206.
    void pauseResumeAndCloseKeepThePartialFile()
    {
        const QString output = NewOutput();
        const DownloadSettings settings = Settings(m_http->Url(u"/slow/update.bin"_s), m_slowPayload, output);
        {
            Download download(settings);
            download.service->Start();
            QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() > 0, Timeout);
            download.service->Pause();
            QCOMPARE(download.service->Status(), DownloadStatus::Paused);
            const qint64 kept = download.PartialSize();
            QCOMPARE(download.service->Statistics()->BytesReceived(), kept);
            QCOMPARE(download.service->Statistics()->Speed(), 0.0);
            QTest::qWait(300);
            QCOMPARE(download.PartialSize(), kept);

            download.service->Start();
            QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() > kept, Timeout);
        } // closed mid-download
        QCOMPARE(FilesIn(output), QStringList { u"update.bin.part"_s });

        Download again(settings);
        QCOMPARE(again.StartAndWait(), DownloadStatus::Completed);
        QCOMPARE(FilesIn(output), QStringList { u"update.bin"_s });
        QVERIFY(ReadFile(output + u"/update.bin"_s) == m_slowPayload);

        // nginx logs a request once it sees its connection closed, so the ones cut short may come
        // late and out of order.
        QTRY_COMPARE_WITH_TIMEOUT(Requests(*m_http, "/slow/update.bin").size(), 3, Timeout);
        const QList<QByteArray> requests = Requests(*m_http, "/slow/update.bin");
        const auto answered = [&](const char *status) {
            return std::count_if(requests.begin(), requests.end(),
                [&](const QByteArray &line) { return line.contains(QByteArray("\" ") + status + ' '); });
        };
        QCOMPARE(answered("200"), 1);
        QCOMPARE(answered("206"), 2);
    }

    // A partial file left by a run for one version, resumed for another whose file changed on the
    // server: If-Range fails, and the new file comes whole instead of spliced onto the old bytes.
    void aFileChangedOnTheServerIsFetchedWhole()
    {
        const QString output = NewOutput();
        const QUrl url = m_http->Url(u"/slow/changing.bin"_s);
        {
            Download old(Settings(url, m_slowPayload, output));
            old.service->Start();
            QTRY_VERIFY_WITH_TIMEOUT(old.PartialSize() > 0, Timeout);
        }
        const QByteArray changed = Payload(m_slowPayload.size(), 3);
        const QString served = m_www + u"/slow/changing.bin"_s;
        WriteFile(served, changed);
        QFile file(served);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(1), QFileDevice::FileModificationTime));
        file.close();

        Download fresh(Settings(url, changed, output));
        QCOMPARE(fresh.StartAndWait(), DownloadStatus::Completed);
        QVERIFY(ReadFile(output + u"/changing.bin"_s) == changed);
        // Both requests answered whole (nginx may log the one cut short after the other).
        QTRY_COMPARE_WITH_TIMEOUT(Requests(*m_http, "/slow/changing.bin").size(), 2, Timeout);
        for (const QByteArray &request : Requests(*m_http, "/slow/changing.bin")) {
            QVERIFY2(request.contains("\" 200 "), request.constData());
        }
    }

    // What a real server does not do on demand. Every failure leaves no final file; a file found
    // wrong leaves no partial file either.
    void faults_data()
    {
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<bool>("partialKept");

        QTest::newRow("dropped once, resumed by range")
            << QList { Fault::DropMidBody, Fault::None } << DownloadStatus::Completed << u"Saved to "_s << false;
        QTest::newRow("dropped, then ranges ignored") << QList { Fault::DropMidBody, Fault::IgnoreRanges }
                                                      << DownloadStatus::Completed << u"Saved to "_s << false;
        // Each try brings half of what is left, so the retries start afresh, up to the cap on requests.
        QTest::newRow("dropped every time") << QList { Fault::DropMidBody } << DownloadStatus::Failed
                                            << u"the server did not deliver the file in 16 requests$"_s << true;
        // Each try starts over and brings no byte beyond the first try's: the retries run out.
        QTest::newRow("ranges ignored, dropped every time")
            << QList { Fault::IgnoreRangesAndDrop } << DownloadStatus::Failed
            << u"connection closed by 127.0.0.1:\\d+ \\(tried 4 times\\)$"_s << true;
        // Each try starts over and gets further than the last: the retries keep renewing, and the
        // bytes fetched reach twice the file (and 1 MiB) first, 80 KiB into the last try, whose
        // bytes up to there are kept.
        QTest::newRow("ranges ignored, each try further")
            << QList { Fault::IgnoreRangesDropLater } << DownloadStatus::Failed
            << u"the server sent \\d+ bytes without completing the file of 262144; giving up$"_s << true;
        // Drawn as plain text by the view; here the override character goes.
        QTest::newRow("reason phrase of markup") << QList { Fault::HostileReason } << DownloadStatus::Failed
                                                 << u"the server answered HTTP 404 <font size=7 color=red>Big</font><img "
                                                    "src=\"http://127.0.0.1:\\d+/stray.png\"> .*1\\.0\\.21 for "_s
                                                 << false;
        QTest::newRow("length other than the feed's")
            << QList { Fault::LengthTooLarge } << DownloadStatus::Failed
            << u"the server's file has 263144 bytes, the feed says 262144"_s << false;
        QTest::newRow("wrong bytes") << QList { Fault::WrongBytes } << DownloadStatus::Failed
                                     << u"SHA-256 is not the one the feed names"_s << false;
    }

    void faults()
    {
        QFETCH(QList<Fault>, faults);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, message);
        QFETCH(bool, partialKept);

        const QByteArray payload = Payload(256 * KiB, 4);
        FaultyHttpServer server(payload);
        server.SetFaults(faults);
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.stallTimeout = 500ms;
        settings.maxAttempts = 16;
        settings.rateWindow = 1s;
        Download download(std::move(settings));
        QCOMPARE(download.StartAndWait(), status);
        QVERIFY2(
            download.service->Message().contains(QRegularExpression(message)), qPrintable(download.service->Message()));
        QVERIFY(!download.service->Message().contains(QChar(0x202e)));
        if (status == DownloadStatus::Failed) {
            // The reason alone, on one line, as the message gives it after its first words.
            QCOMPARE(u"Download failed: "_s + download.service->FailureReason(), download.service->Message());
            QVERIFY(download.service->SavedFilePath().isEmpty());
        }
        // No connection stays behind a download that ended, and nothing fetched what a server's words name.
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, 5000);
        QCOMPARE(server.StrayRequests(), 0);

        if (status == DownloadStatus::Completed) {
            QCOMPARE(FilesIn(output), QStringList { u"file.bin"_s });
            QVERIFY(ReadFile(output + u"/file.bin"_s) == payload);
            // The retry asked for the rest only, and only if the bytes had not changed.
            QCOMPARE(server.Requests().size(), 2);
            QVERIFY(server.Requests()[1].contains("\r\nRange: bytes=131072-"));
            QVERIFY(server.Requests()[1].contains("\r\nIf-Range: " + FaultyHttpServer::ETag()));
        } else {
            QCOMPARE(FilesIn(output), partialKept ? QStringList { u"file.bin.part"_s } : QStringList {});
        }
    }

    // The transfer's clocks, on the manual clock: a transfer fails once its limit has passed, to
    // the millisecond, and not before. Headers that never end count as no data, and their
    // connection does not stay behind; a steady drip fails on its average rate.
    void limitsOnTheClock_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<qint64>("stallMs");
        QTest::addColumn<qint64>("rateWindowMs");
        QTest::addColumn<QString>("message"); // a pattern
        QTest::addColumn<bool>("partialKept");

        QTest::newRow("stalled") << Fault::Stall << qint64(500) << qint64(60000)
                                 << u"the transfer stalled: no data for 0\\.5 s$"_s << true;
        QTest::newRow("endless header") << Fault::EndlessHeader << qint64(500) << qint64(60000)
                                        << u"the transfer stalled: no data for 0\\.5 s$"_s << false;
        QTest::newRow("dripping") << Fault::Drip << qint64(5000) << qint64(1000)
                                  << u"the transfer is too slow: \\d+ bytes in 1 s, less than 1024 bytes a second$"_s
                                  << true;
    }

    void limitsOnTheClock()
    {
        QFETCH(Fault, fault);
        QFETCH(qint64, stallMs);
        QFETCH(qint64, rateWindowMs);
        QFETCH(QString, message);
        QFETCH(bool, partialKept);

        Korvane::Kit::ManualClock clock;
        const QByteArray payload = Payload(256 * KiB, 4);
        FaultyHttpServer server(payload);
        server.SetFaults({ fault });
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.stallTimeout = std::chrono::milliseconds(stallMs);
        settings.rateWindow = std::chrono::milliseconds(rateWindowMs);
        Download download(std::move(settings));
        download.service->Start();
        // What the fault lets through has come.
        if (fault == Fault::Stall) {
            QTRY_COMPARE_WITH_TIMEOUT(download.PartialSize(), 128 * KiB, Timeout);
        } else if (fault == Fault::Drip) {
            QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() >= 2, Timeout);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 1, Timeout);
            QTest::qWait(30); // some of the header
        }

        const qint64 limit = std::min(stallMs, rateWindowMs);
        clock.Advance(Korvane::Kit::TimeSpan::FromMilliseconds(limit - 1));
        QCOMPARE(download.service->Status(), DownloadStatus::Downloading);
        clock.Advance(Korvane::Kit::TimeSpan::FromMilliseconds(1));
        QCOMPARE(download.service->Status(), DownloadStatus::Failed);
        QVERIFY2(download.service->Message().contains(QRegularExpression(message)),
            qPrintable(download.service->Message()));
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, 5000);
        QCOMPARE(FilesIn(output), partialKept ? QStringList { u"file.bin.part"_s } : QStringList {});
    }

    // Bytes that come put the stall off: the timeout counts from the last of them.
    void dataPutsTheStallOff()
    {
        Korvane::Kit::ManualClock clock;
        const QByteArray payload = Payload(64 * KiB, 5);
        FaultyHttpServer server(payload);
        server.SetFaults({ Fault::Drip });
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.stallTimeout = 500ms;
        Download download(std::move(settings));
        download.service->Start();
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() >= 1, Timeout);

        using Korvane::Kit::TimeSpan;
        clock.Advance(TimeSpan::FromMilliseconds(400));
        const qint64 before = download.PartialSize();
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() > before, Timeout); // a byte at 400 ms
        clock.Advance(TimeSpan::FromMilliseconds(499));
        QCOMPARE(download.service->Status(), DownloadStatus::Downloading);
        clock.Advance(TimeSpan::FromMilliseconds(1));
        QCOMPARE(download.service->Status(), DownloadStatus::Failed);
        QCOMPARE(download.service->Message(), u"Download failed: the transfer stalled: no data for 0.5 s"_s);
    }

    // A lost connection is tried again after each delay in turn, to the millisecond, while no
    // try brings a byte beyond the first one's; then the download fails, saying how often it tried.
    void retriesWaitTheirDelays()
    {
        Korvane::Kit::ManualClock clock;
        const QByteArray payload = Payload(256 * KiB, 6);
        FaultyHttpServer server(payload);
        server.SetFaults({ Fault::IgnoreRangesAndDrop });
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.retryDelays = { 1s, 2s };
        Download download(std::move(settings));
        download.service->Start();

        using Korvane::Kit::TimeSpan;
        for (const int seconds : { 1, 2 }) {
            const QString waiting = u"trying again in %1 s"_s.arg(seconds);
            QTRY_VERIFY2_WITH_TIMEOUT(download.service->Message().endsWith(waiting),
                qPrintable(download.service->Message()), Timeout);
            const qsizetype tried = server.Requests().size();
            QCOMPARE(tried, seconds);
            clock.Advance(TimeSpan::FromMilliseconds(seconds * 1000 - 1));
            QTest::qWait(20);
            QCOMPARE(server.Requests().size(), tried);
            clock.Advance(TimeSpan::FromMilliseconds(1));
            QTRY_COMPARE_WITH_TIMEOUT(server.Requests().size(), tried + 1, Timeout);
        }
        QTRY_COMPARE_WITH_TIMEOUT(download.service->Status(), DownloadStatus::Failed, Timeout);
        QVERIFY2(download.service->Message().contains(QRegularExpression(u"\\(tried 3 times\\)$"_s)),
            qPrintable(download.service->Message()));
        QCOMPARE(server.Requests().size(), 3);
    }

    void connectionFailures_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<QString>("message");

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        QTest::newRow("refused") << QUrl(u"http://127.0.0.1:%1/update.bin"_s.arg(port))
                                 << u"Download failed: connection refused by 127.0.0.1:%1"_s.arg(port);
        QTest::newRow("unknown host") << QUrl(u"http://no-such-host.invalid/update.bin"_s)
                                      << u"Download failed: host no-such-host.invalid not found"_s;
    }

    void connectionFailures()
    {
        QFETCH(QUrl, url);
        QFETCH(QString, message);
        const QString output = NewOutput();
        Download download(Settings(url, m_payload, output));
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
        QCOMPARE(download.service->Message(), message);
        QCOMPARE(NamesIn(output), QStringList {});

        // Start stays put after a failure; Restart (Stop, then Start) tries again.
        download.service->Start();
        QCOMPARE(download.service->Status(), DownloadStatus::Failed);
        download.service->Stop();
        QCOMPARE(download.service->Status(), DownloadStatus::NotStarted);
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
    }

    // With a public key, the feed's two signatures must be there: one of the file's bytes, one of
    // what the feed says about the file, so that a validly signed file cannot come as another
    // version or under another name. Those about the feed are checked before anything is fetched.
    void signatures_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("requests");

        QTest::newRow("valid") << QString() << DownloadStatus::Completed << u"Saved to "_s << 1;
        QTest::newRow("missing") << u"no signature"_s << DownloadStatus::Failed
                                 << u"the feed carries no signature, and one is required"_s << 0;
        QTest::newRow("of other bytes") << u"other bytes"_s << DownloadStatus::Failed
                                        << u"the file's signature does not match"_s << 1;
        QTest::newRow("no feed signature")
            << u"no feed signature"_s << DownloadStatus::Failed
            << u"the feed carries no signature of its version and file (\"feedSignature\"), and one is required"_s << 0;
        // An old release, signed in its day, offered as a new one.
        QTest::newRow("relabelled version")
            << u"version 99.0"_s << DownloadStatus::Failed
            << u"the feed's signature of its version and file does not match: it may offer an old or another file as "
               "version 99.0"_s
            << 0;
        QTest::newRow("relabelled file") << u"url"_s << DownloadStatus::Failed
                                         << u"the feed's signature of its version and file does not match"_s << 0;
    }

    void signatures()
    {
        QFETCH(QString, change);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, message);
        QFETCH(int, requests);

        const TestKey key;
        const QByteArray payload = Payload(200 * KiB, 6);
        FaultyHttpServer server(payload);
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        UpdateFeed &feed = settings.feed;
        key.SignFeed(feed, payload);
        if (change == u"no signature"_s) {
            feed.signature.clear();
        } else if (change == u"other bytes"_s) {
            feed.signature = key.Sign(Payload(200 * KiB, 7));
        } else if (change == u"no feed signature"_s) {
            feed.feedSignature.clear();
        } else if (change == u"version 99.0"_s) {
            feed.version = u"99.0"_s;
        } else if (change == u"url"_s) {
            feed.urlText = server.Url(u"/other.bin"_s).toString();
        }
        Download download(std::move(settings), key.Check());
        QCOMPARE(download.StartAndWait(), status);
        QVERIFY2(download.service->Message().contains(message), qPrintable(download.service->Message()));
        QCOMPARE(NamesIn(output), status == DownloadStatus::Completed ? QStringList { u"file.bin"_s } : QStringList {});
        QCOMPARE(server.Requests().size(), requests);
    }

    void aDirectoryThatCannotBeMadeFails()
    {
        const QString blocker = NewOutput();
        WriteFile(blocker, "a file where the directory should go");
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, blocker + u"/updates"_s));
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
        QCOMPARE(
            download.service->Message(), u"Download failed: cannot create the directory %1/updates"_s.arg(blocker));
    }

    // A file that cannot grow: the write fails with a reason a user understands, and the partial
    // file keeps the whole pieces written (a torn tail is cut off), so that Restart, once there is
    // room, resumes it by range and the finished file is whole.
    void aFullDiskFailsAndResumesOnceThereIsRoom()
    {
        const QString output = NewOutput();
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, output));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = 600 * KiB;
        setrlimit(RLIMIT_FSIZE, &limit);
        const DownloadStatus status = download.StartAndWait();
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(status, DownloadStatus::Failed);
        QCOMPARE(download.service->Message(),
            u"Download failed: cannot write %1/update.bin.part: the file is larger than this file system or this "
            "process allows"_s.arg(output));
        QCOMPARE(FilesIn(output), QStringList { u"update.bin.part"_s });
        const qint64 kept = download.PartialSize();
        QVERIFY2(kept > 0 && kept < 600 * KiB, qPrintable(QString::number(kept)));
        QVERIFY(ReadFile(output + u"/update.bin.part"_s) == m_payload.first(kept));
        download.service->Stop();
        QCOMPARE(download.service->Statistics()->BytesReceived(), kept);
        const qsizetype requests = Requests(*m_http, "/files/update.bin").size();
        QCOMPARE(download.StartAndWait(), DownloadStatus::Completed);
        QVERIFY(ReadFile(output + u"/update.bin"_s) == m_payload);
        QCOMPARE(Requests(*m_http, "/files/update.bin").size(), requests + 1);
        QVERIFY(Requests(*m_http, "/files/update.bin").last().contains(" 206 "));

        // A device that is really full, where this user may mount one.
        QTemporaryDir small;
        if (::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", 0, "size=640k") != 0) {
            QSKIP("cannot mount a small file system here");
        }
        const auto unmount = qScopeGuard([&] { ::umount(QFile::encodeName(small.path()).constData()); });
        Download full(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, small.path()));
        QCOMPARE(full.StartAndWait(), DownloadStatus::Failed);
        QCOMPARE(full.service->Message(),
            u"Download failed: cannot write %1/update.bin.part: no space left on the device"_s.arg(small.path()));
        QCOMPARE(FilesIn(small.path()), QStringList { u"update.bin.part"_s });
        QVERIFY(full.PartialSize() > 0);
        QVERIFY(ReadFile(small.path() + u"/update.bin.part"_s) == m_payload.first(full.PartialSize()));
        QCOMPARE(::mount("tmpfs", QFile::encodeName(small.path()).constData(), "tmpfs", MS_REMOUNT, "size=8m"), 0);
        full.service->Stop();
        QCOMPARE(full.StartAndWait(), DownloadStatus::Completed);
        QVERIFY(ReadFile(small.path() + u"/update.bin"_s) == m_payload);
    }

    // What another program, or an attacker with write access to the output directory, may have
    // put there. Nothing outside the output directory changes, the download never writes through
    // a link, a FIFO or a second name, and nothing it made is left behind; a final name taken by a
    // link, even one that leads nowhere, is not used.
    void hostileOutputs_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("message"); // %1: the output directory
        QTest::addColumn<QStringList>("names");

        using enum DownloadStatus;
        const QString link = u"Download failed: %1/file.bin.part is a symbolic link; it was left as it is"_s;
        const QStringList part { u"file.bin.part"_s };
        QTest::newRow("partial file links to a file outside") << u"part -> outside"_s << Failed << link << part;
        QTest::newRow("partial file links to /dev/null") << u"part -> /dev/null"_s << Failed << link << part;
        QTest::newRow("partial file is a link loop") << u"part -> part"_s << Failed << link << part;
        QTest::newRow("partial file is a FIFO")
            << u"part fifo"_s << Failed
            << u"Download failed: %1/file.bin.part is not a regular file; it was left as it is"_s << part;
        QTest::newRow("partial file is a device")
            << u"part device"_s << Failed
            << u"Download failed: %1/file.bin.part is not a regular file; it was left as it is"_s << part;
        QTest::newRow("partial file has a second name outside")
            << u"part hard link"_s << Failed
            << u"Download failed: %1/file.bin.part has other names (hard links) that writing it would change; it "
               "was left as it is"_s
            << part;
        QTest::newRow("partial file of another user")
            << u"part of nobody"_s << Failed
            << u"Download failed: %1/file.bin.part belongs to another user; it was left as it is"_s << part;
        const QStringList numbered { u"file (2).bin"_s, u"file.bin"_s };
        QTest::newRow("final name links nowhere")
            << u"final -> missing"_s << Completed << u"Saved to %1/file (2).bin"_s << numbered;
        QTest::newRow("final name is a link loop")
            << u"final -> final"_s << Completed << u"Saved to %1/file (2).bin"_s << numbered;
    }

    void hostileOutputs()
    {
        QFETCH(QString, plant);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, message);
        QFETCH(QStringList, names);

        const QByteArray payload = Payload(64 * KiB, 9);
        FaultyHttpServer server(payload);
        const QString output = NewOutput();
        const QString outside = m_root.filePath(u"outside-%1"_s.arg(m_outputs));
        QVERIFY(QDir().mkpath(output));
        WriteFile(outside + u"/precious"_s, "the user's own file");
        const QByteArray part = QFile::encodeName(output + u"/file.bin.part"_s);
        const QByteArray final = QFile::encodeName(output + u"/file.bin"_s);
        if (plant == u"part -> outside"_s) {
            QVERIFY(QFile::link(outside + u"/precious"_s, output + u"/file.bin.part"_s));
        } else if (plant == u"part -> /dev/null"_s) {
            QVERIFY(QFile::link(u"/dev/null"_s, output + u"/file.bin.part"_s));
        } else if (plant == u"part -> part"_s) {
            QCOMPARE(::symlink("file.bin.part", part.constData()), 0);
        } else if (plant == u"part fifo"_s) {
            QCOMPARE(::mkfifo(part.constData(), 0644), 0);
        } else if (plant == u"part device"_s) {
            // The null device under another name.
            if (::mknod(part.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                QSKIP("this user cannot make a device node");
            }
        } else if (plant == u"part hard link"_s) {
            QCOMPARE(::link(QFile::encodeName(outside + u"/precious"_s).constData(), part.constData()), 0);
        } else if (plant == u"part of nobody"_s) {
            WriteFile(output + u"/file.bin.part"_s, "someone else's");
            if (::chown(part.constData(), 65534, 65534) != 0) {
                QSKIP("this user cannot give a file away");
            }
        } else if (plant == u"final -> missing"_s) {
            QVERIFY(QFile::link(outside + u"/missing"_s, output + u"/file.bin"_s));
        } else if (plant == u"final -> final"_s) {
            QCOMPARE(::symlink("file.bin", final.constData()), 0);
        }
        const QMap<QString, QByteArray> before = Snapshot(outside);

        Download download(Settings(server.Url(), payload, output));
        QCOMPARE(download.StartAndWait(), status);
        QCOMPARE(download.service->Message(), message.arg(output));
        QCOMPARE(NamesIn(output), names);
        QCOMPARE(Snapshot(outside), before);
        if (status == DownloadStatus::Completed) {
            QVERIFY(ReadFile(output + u"/file (2).bin"_s) == payload);
            QVERIFY(QFileInfo(output + u"/file.bin"_s).isSymLink());
        } else {
            // Nothing was asked of the server, and Stop leaves what is not the download's.
            QCOMPARE(server.Requests().size(), 0);
            download.service->Stop();
            QCOMPARE(NamesIn(output), names);
        }
        QCOMPARE(download.completions, status == DownloadStatus::Completed ? 1 : 0);
    }

    // Two programs on one output directory: the second is turned away from the partial file the
    // first is writing (paused or not), and neither its failure nor its Stop touches it.
    void aSecondWriterIsTurnedAway()
    {
        const QByteArray payload = Payload(256 * KiB, 10);
        FaultyHttpServer server(payload);
        server.SetFaults({ Fault::Stall, Fault::None });
        const QString output = NewOutput();
        Download first(Settings(server.Url(), payload, output));
        first.service->Start();
        QTRY_COMPARE_WITH_TIMEOUT(first.PartialSize(), 128 * KiB, Timeout);

        for (const bool paused : { false, true }) {
            if (paused) {
                first.service->Pause();
            }
            Download second(Settings(server.Url(), payload, output));
            QCOMPARE(second.StartAndWait(), DownloadStatus::Failed);
            QCOMPARE(second.service->Message(),
                u"Download failed: another Korvane Client is writing this file: %1/file.bin.part"_s.arg(output));
            second.service->Stop();
            QCOMPARE(first.PartialSize(), 128 * KiB);
        }
        QCOMPARE(server.Requests().size(), 1);
        QCOMPARE(first.StartAndWait(), DownloadStatus::Completed);
        QVERIFY(ReadFile(output + u"/file.bin"_s) == payload);
    }

    // What is checked is the file that gets the name: bytes changed in the partial file while the
    // download was paused fail it, a valid signature of the feed's file notwithstanding.
    void aFileChangedWhilePausedFails_data()
    {
        QTest::addColumn<bool>("signed_");
        QTest::newRow("checksum") << false;
        QTest::newRow("checksum and signature") << true;
    }

    void aFileChangedWhilePausedFails()
    {
        QFETCH(bool, signed_);
        const QByteArray payload = Payload(256 * KiB, 11);
        FaultyHttpServer server(payload);
        server.SetFaults({ Fault::Stall, Fault::None });
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        std::unique_ptr<SignatureCheck> check;
        if (signed_) {
            const TestKey key;
            key.SignFeed(settings.feed, payload);
            check = key.Check();
        }
        Download download(std::move(settings), std::move(check));
        download.service->Start();
        QTRY_COMPARE_WITH_TIMEOUT(download.PartialSize(), 128 * KiB, Timeout);
        download.service->Pause();
        {
            QFile part(download.service->PartialFilePath());
            QVERIFY(part.open(QIODevice::ReadWrite));
            QVERIFY(part.seek(1000));
            QCOMPARE(part.write("changed"), 7);
        }
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
        QCOMPARE(download.service->Message(),
            u"Download failed: the file's SHA-256 is not the one the feed names; the file was deleted"_s);
        QCOMPARE(NamesIn(output), QStringList {});
        QCOMPARE(download.completions, 0);
    }

    // A directory the partial file cannot be made in: read-only, or, for root (whom permissions
    // do not stop), immutable.
    void anUnwritableDirectoryFails()
    {
        const QString output = NewOutput();
        QVERIFY(QDir().mkpath(output));
        const bool root = geteuid() == 0;
        if (root ? !SetImmutable(output, true)
                 : !QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::ExeOwner)) {
            QSKIP("this file system cannot make a directory unwritable for this user");
        }
        const auto restore = qScopeGuard([&] {
            if (root) {
                SetImmutable(output, false);
            }
            QFile::setPermissions(output, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        });
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, output));
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
        QVERIFY2(
            download.service->Message().startsWith(u"Download failed: cannot write %1/update.bin.part: "_s.arg(output)),
            qPrintable(download.service->Message()));
        QCOMPARE(FilesIn(output), QStringList {});
    }

    // An existing file is never replaced: the new one takes the next free number.
    void anExistingFileIsNeverOverwritten()
    {
        const QString output = NewOutput();
        WriteFile(output + u"/update.bin"_s, "first");
        WriteFile(output + u"/update (2).bin"_s, "second");
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, output));
        QCOMPARE(download.StartAndWait(), DownloadStatus::Completed);
        QCOMPARE(ReadFile(output + u"/update.bin"_s), "first");
        QCOMPARE(ReadFile(output + u"/update (2).bin"_s), "second");
        QVERIFY(ReadFile(output + u"/update (3).bin"_s) == m_payload);
        QCOMPARE(download.service->Message(), u"Saved to %1/update (3).bin"_s.arg(output));
    }

    // A subscriber to ProgressChanged may stop, pause or restart the download from inside the
    // report of its last figures. The file is saved by then; what the service reports afterwards
    // is what the subscriber asked for: no completion after a Stop or a Restart, and a paused
    // download that holds every byte completes.
    void operationsFromInsideTheLastProgressChanged_data()
    {
        QTest::addColumn<QString>("reaction");
        QTest::addColumn<QList<DownloadStatus>>("statuses");
        QTest::addColumn<int>("completions");
        QTest::addColumn<QStringList>("files");

        using enum DownloadStatus;
        QTest::newRow("Stop") << u"Stop"_s << QList<DownloadStatus> { Downloading, NotStarted } << 0
                              << QStringList { u"update.bin"_s };
        QTest::newRow("Start pauses") << u"Start"_s << QList<DownloadStatus> { Downloading, Paused, Completed } << 1
                                      << QStringList { u"update.bin"_s };
        // The new run finds the file in place and completes from it, without fetching it again.
        QTest::newRow("Restart") << u"Restart"_s
                                 << QList<DownloadStatus> { Downloading, NotStarted, Downloading, Completed } << 1
                                 << QStringList { u"update.bin"_s };
    }

    void operationsFromInsideTheLastProgressChanged()
    {
        QFETCH(QString, reaction);
        QFETCH(QList<DownloadStatus>, statuses);
        QFETCH(int, completions);
        QFETCH(QStringList, files);

        const QString output = NewOutput();
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, output));
        HttpDownloadService &service = *download.service;
        bool reacted = false;
        const auto subscription = service.ProgressChanged().Subscribe([&](auto *) {
            // The figures of the finished download: its file has its final name.
            if (reacted || !QFileInfo::exists(output + u"/update.bin"_s)) {
                return;
            }
            reacted = true;
            if (reaction != u"Start"_s) {
                service.Stop();
            }
            if (reaction != u"Stop"_s) {
                service.Start();
            }
        });
        service.Start();
        QTRY_COMPARE_WITH_TIMEOUT(FilesIn(output), files, Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(download.statuses, statuses, Timeout);
        // Time for a wrong second completion to show.
        QTest::qWait(100);
        QCOMPARE(download.statuses, statuses);
        QCOMPARE(download.completions, completions);
        const qint64 bytes = statuses.last() == DownloadStatus::NotStarted ? 0 : m_payload.size();
        QCOMPARE(service.Statistics()->BytesReceived(), bytes);
    }

    // Start announces Downloading, then reports its first figures, before anything goes over the
    // network: a subscriber that stops or restarts the download there has the last word, with no
    // transfer or tick left running behind a stopped download and one transfer for a restart.
    void operationsFromInsideStart_data()
    {
        QTest::addColumn<QString>("reactTo");
        QTest::addColumn<QString>("reaction");
        QTest::addColumn<QList<DownloadStatus>>("statuses");

        using enum DownloadStatus;
        const QList<DownloadStatus> stopped { Downloading, NotStarted };
        const QList<DownloadStatus> restarted { Downloading, NotStarted, Downloading, Completed };
        QTest::newRow("Stop from StatusChanged") << u"StatusChanged"_s << u"Stop"_s << stopped;
        QTest::newRow("Stop from ProgressChanged") << u"ProgressChanged"_s << u"Stop"_s << stopped;
        QTest::newRow("Restart from StatusChanged") << u"StatusChanged"_s << u"Restart"_s << restarted;
        QTest::newRow("Restart from ProgressChanged") << u"ProgressChanged"_s << u"Restart"_s << restarted;
    }

    void operationsFromInsideStart()
    {
        QFETCH(QString, reactTo);
        QFETCH(QString, reaction);
        QFETCH(QList<DownloadStatus>, statuses);

        Korvane::Kit::ManualClock clock;
        const QString output = NewOutput();
        const QString path = u"/files/%1.bin"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        WriteFile(m_www + path, m_payload);
        Download download(Settings(m_http->Url(path), m_payload, output));
        HttpDownloadService &service = *download.service;
        bool reacted = false;
        const auto react = [&] {
            if (std::exchange(reacted, true)) {
                return;
            }
            service.Stop();
            if (reaction == u"Restart"_s) {
                service.Start();
            }
        };
        const auto onStatus = service.StatusChanged().Subscribe([&](DownloadStatus) {
            if (reactTo == u"StatusChanged"_s) {
                react();
            }
        });
        const auto onProgress = service.ProgressChanged().Subscribe([&](auto *) {
            if (reactTo == u"ProgressChanged"_s && service.Status() == DownloadStatus::Downloading) {
                react();
            }
        });
        service.Start();
        QVERIFY(reacted);
        if (statuses.last() == DownloadStatus::NotStarted) {
            QTest::qWait(200);
            QCOMPARE(FilesIn(output), QStringList {});
            QVERIFY(!clock.Timers().front()->IsEnabled());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(service.Status(), DownloadStatus::Completed, Timeout);
            QCOMPARE(FilesIn(output), QStringList { QFileInfo(path).fileName() });
        }
        QCOMPARE(download.statuses, statuses);
        QCOMPARE(download.completions, statuses.last() == DownloadStatus::Completed ? 1 : 0);
        // nginx may log a request late; a second one would have had time to show.
        QTest::qWait(100);
        const qsizetype requests = statuses.last() == DownloadStatus::Completed ? 1 : 0;
        QTRY_COMPARE_WITH_TIMEOUT(Requests(*m_http, path.toLatin1()).size(), requests, Timeout);
    }

    // The same for a failure: a Stop from inside its ProgressChanged leaves the download stopped.
    void aStopFromInsideTheFailuresProgressChangedStands()
    {
        const QString blocker = NewOutput();
        WriteFile(blocker, "a file where the directory should go");
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, blocker + u"/updates"_s));
        HttpDownloadService &service = *download.service;
        const auto subscription = service.ProgressChanged().Subscribe([&](auto *) {
            if (service.Status() == DownloadStatus::Downloading) {
                service.Stop();
            }
        });
        service.Start();
        QCOMPARE(service.Status(), DownloadStatus::NotStarted);
        QCOMPARE(
            download.statuses, (QList<DownloadStatus> { DownloadStatus::Downloading, DownloadStatus::NotStarted }));
    }

    // Stop cancels and deletes the partial file; the figures go back to zero. Restart (Stop, then
    // Start) fetches the file from its first byte again.
    void stopDeletesThePartialFileAndRestartBeginsAgain()
    {
        const QString output = NewOutput();
        Download download(Settings(m_http->Url(u"/slow/restart.bin"_s), m_slowPayload, output));
        download.service->Start();
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() > 0, Timeout);
        download.service->Stop();
        QCOMPARE(download.service->Status(), DownloadStatus::NotStarted);
        QCOMPARE(FilesIn(output), QStringList {});
        QCOMPARE(download.service->Statistics()->BytesReceived(), 0);
        QCOMPARE(download.service->Statistics()->ProgressPercentage(), 0.0);

        download.service->Start();
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() > 0, Timeout);
        download.service->Stop();
        // nginx logs a request once its connection has closed.
        QTRY_COMPARE_WITH_TIMEOUT(Requests(*m_http, "/slow/restart.bin").size(), 2, Timeout);
        const QByteArray second = Requests(*m_http, "/slow/restart.bin")[1];
        QVERIFY2(second.contains("\" 200 "), second.constData());
    }

    void restartAfterAFailure_data()
    {
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<bool>("resumes");
        QTest::newRow("dropped connection") << QList<Fault> { Fault::DropMidBody, Fault::None } << true;
        QTest::newRow("stall") << QList<Fault> { Fault::Stall, Fault::None } << true;
        QTest::newRow("wrong bytes") << QList<Fault> { Fault::WrongBytes, Fault::None } << false;
    }

    // Restart after a failure that left intact bytes resumes them by range (If-Range still
    // guarding); after a file that turned out wrong, it fetches it whole.
    void restartAfterAFailure()
    {
        QFETCH(QList<Fault>, faults);
        QFETCH(bool, resumes);
        Korvane::Kit::ManualClock clock;
        const QByteArray payload = Payload(256 * KiB, 7);
        FaultyHttpServer server(payload);
        server.SetFaults(faults);
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.retryDelays = {};
        settings.stallTimeout = 300ms;
        Download download(std::move(settings));
        if (faults.first() == Fault::Stall) {
            download.service->Start();
            QTRY_COMPARE_WITH_TIMEOUT(download.PartialSize(), 128 * KiB, Timeout);
            clock.Advance(Korvane::Kit::TimeSpan::FromMilliseconds(300));
        }
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
        QCOMPARE(FilesIn(output), resumes ? QStringList { u"file.bin.part"_s } : QStringList {});

        download.service->Stop();
        QCOMPARE(download.service->Status(), resumes ? DownloadStatus::Paused : DownloadStatus::NotStarted);
        QCOMPARE(download.service->Statistics()->BytesReceived(), resumes ? 128 * KiB : 0);
        QCOMPARE(download.StartAndWait(), DownloadStatus::Completed);
        QVERIFY(ReadFile(output + u"/file.bin"_s) == payload);
        QCOMPARE(server.Requests().size(), 2);
        const QByteArray second = server.Requests()[1];
        QCOMPARE(second.contains("\r\nRange: bytes=131072-"), resumes);
        QCOMPARE(second.contains("\r\nIf-Range: " + FaultyHttpServer::ETag()), resumes);
    }

    // A partial file that another run left shows at once what Start will resume from, as Paused;
    // one larger than the file is no such thing.
    void aPartialFileFromAnotherRunShowsAtStart()
    {
        const QByteArray payload = Payload(256 * KiB, 8);
        FaultyHttpServer server(payload);
        const QString output = NewOutput();
        WriteFile(output + u"/file.bin.part"_s, payload.left(64 * KiB));
        {
            Download download(Settings(server.Url(), payload, output));
            QCOMPARE(download.service->Status(), DownloadStatus::Paused);
            QCOMPARE(download.service->Statistics()->BytesReceived(), 64 * KiB);
            QCOMPARE(download.service->Statistics()->ProgressPercentage(), 25.0);
            QCOMPARE(download.service->Message(), u"Paused; %1/file.bin.part is kept for later"_s.arg(output));
            QCOMPARE(download.StartAndWait(), DownloadStatus::Completed);
            QVERIFY(ReadFile(output + u"/file.bin"_s) == payload);
            QVERIFY(server.Requests().value(0).contains("\r\nRange: bytes=65536-"));
        }
        WriteFile(output + u"/other.bin.part"_s, payload + "x");
        Download larger(Settings(server.Url(u"/other.bin"_s), payload, output));
        QCOMPARE(larger.service->Status(), DownloadStatus::NotStarted);
        QCOMPARE(larger.service->Statistics()->BytesReceived(), 0);
    }

    void aFinalFileAlreadyThere_data()
    {
        QTest::addColumn<QString>("kind"); // what is at the final name
        QTest::addColumn<bool>("taken");
        QTest::newRow("the file") << u"same"_s << true;
        QTest::newRow("other bytes of the same size") << u"other"_s << false;
        QTest::newRow("shorter") << u"short"_s << false;
        QTest::newRow("a link to the file") << u"link"_s << false;
    }

    // A final file with the feed's size and SHA-256 is not fetched again: Start completes from it,
    // once it is checked, off the window's thread (a Pause meanwhile ends the check, and no answer
    // comes). Anything else there is left alone, and the download takes a name of its own.
    void aFinalFileAlreadyThere()
    {
        QFETCH(QString, kind);
        QFETCH(bool, taken);
        const QByteArray payload = Payload(64 * KiB, 9);
        FaultyHttpServer server(payload);
        const QString output = NewOutput();
        const QString final = output + u"/file.bin"_s;
        if (kind == u"link"_s) {
            WriteFile(output + u"/elsewhere/copy.bin"_s, payload);
            QVERIFY(QFile::link(output + u"/elsewhere/copy.bin"_s, final));
        } else {
            QByteArray bytes = kind == u"short"_s ? payload.left(100) : payload;
            if (kind == u"other"_s) {
                bytes[10] = char(bytes[10] ^ 1);
            }
            WriteFile(final, bytes);
        }
        Download download(Settings(server.Url(), payload, output));
        if (taken) {
            download.service->Start();
            QCOMPARE(download.service->Status(), DownloadStatus::Downloading);
            download.service->Pause();
            QTest::qWait(100);
            QCOMPARE(download.service->Status(), DownloadStatus::Paused);
            QCOMPARE(download.completions, 0);
        }
        QCOMPARE(download.StartAndWait(), DownloadStatus::Completed);
        QCOMPARE(download.completions, 1);
        QCOMPARE(download.service->Statistics()->ProgressPercentage(), 100.0);
        QCOMPARE(download.service->SavedFilePath(), taken ? final : output + u"/file (2).bin"_s);
        QCOMPARE(server.Requests().size(), taken ? 0 : 1);
        QVERIFY(ReadFile(download.service->SavedFilePath()) == payload);
    }

    // The figures change once a second, on the timer's tick, however many chunks come between
    // two ticks; the speed is then the bytes that came over the time that went by.
    void theFiguresChangeOnTheTickOnly()
    {
        Korvane::Kit::ManualClock clock;
        const QString output = NewOutput();
        Download download(Settings(m_http->Url(u"/slow/ticks.bin"_s), m_slowPayload, output));
        int updates = 0;
        const Korvane::Kit::Subscription progress
            = download.service->ProgressChanged().Subscribe([&](auto *) { ++updates; });
        download.service->Start();
        QCOMPARE(updates, 1);
        const auto &figures = *download.service->Statistics();
        QCOMPARE(figures.BytesReceived(), 0);

        // Chunks of a 128 KiB/s transfer arrive several times a second.
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() >= 160 * KiB, Timeout);
        QCOMPARE(updates, 1);
        QCOMPARE(figures.BytesReceived(), 0);

        // One second on the clock, and those bytes. The network thread may read more meanwhile:
        // the figures hold at least what the disk held before the tick, and no more than the
        // file holds once paused.
        const qint64 before = download.PartialSize();
        clock.Advance(Korvane::Kit::TimeSpan::FromSeconds(1));
        QCOMPARE(updates, 2);
        const qint64 received = figures.BytesReceived();
        QCOMPARE(figures.Speed(), double(received) / 1024 / 1024);
        const double secondsLeft = double(m_slowPayload.size() - received) / double(received);
        QCOMPARE(figures.Remaining().Ticks(), qint64(secondsLeft * 1e7));
        download.service->Pause();
        QVERIFY2(received >= before && received <= download.PartialSize(),
            qPrintable(u"%1 received, %2 on disk before the tick, %3 once paused"_s.arg(received).arg(before).arg(
                download.PartialSize())));
        download.service->Stop();
    }

    // --public-key makes the signature mandatory for the download the command line sets up: a feed
    // without one fails before anything is fetched.
    void aPublicKeyOnTheCommandLineMakesTheSignatureMandatory()
    {
        const QByteArray payload = Payload(64 * KiB, 8);
        FaultyHttpServer server(payload);
        const QString feed = m_root.filePath(u"unsigned-feed.json"_s);
        QVERIFY(server.WriteFeed(feed));
        const QString output = NewOutput();
        QString error;
        const auto download = Korvane::Client::Services::Update::CreateUpdateDownload(
            { feed, QByteArray(SignatureCheck::PublicKeyBytes, 'k'), output }, error);
        QVERIFY2(download, qPrintable(error));
        download->Start();
        QTRY_COMPARE_WITH_TIMEOUT(download->Status(), DownloadStatus::Failed, Timeout);
        QCOMPARE(download->Message(), u"Download failed: the feed carries no signature, and one is required"_s);
        QCOMPARE(NamesIn(output), QStringList {});
        QCOMPARE(server.Requests().size(), 0);
    }
};

KORVANE_TEST_MAIN(TestHttpDownloadService)
#include "tst_httpdownloadservice.moc"
