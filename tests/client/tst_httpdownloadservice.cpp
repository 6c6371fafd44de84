#include <Models/DownloadStatistics.h>
#include <Services/Update/HttpDownloadService.h>
#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateSource.h>

#include <ManualTimer.h>

#include <FaultyHttpServer.h>
#include <NginxServer.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSslConfiguration>

#include <sodium.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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
using Korvane::Testing::NginxServer;
using Fault = FaultyHttpServer::Fault;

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
        .signature = {} };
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
        QTest::newRow("redirect from https to http")
            << u"https"_s << u"/to-http"_s << true << DownloadStatus::Failed << u"to a less secure scheme refused"_s;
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
        const QUrl url = (server == u"https"_s ? m_https : server == u"http"_s ? m_http : m_toHttps)->Url(path);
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
            const auto &figures = *download.service->Statistics();
            QCOMPARE(figures.BytesReceived(), m_payload.size());
            QCOMPARE(figures.ProgressPercentage(), 100.0);
            QCOMPARE(figures.Version(), QVariant(u"12.0.1"_s));
        } else {
            QVERIFY(!QFileInfo::exists(output + u"/"_s + name));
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
        // Each try brings half of what is left, so the retries start afresh until nothing comes.
        QTest::newRow("dropped every time") << QList { Fault::DropMidBody } << DownloadStatus::Failed
                                            << u"connection closed by 127.0.0.1:\\d+ \\(tried 4 times\\)$"_s << true;
        QTest::newRow("stalled") << QList { Fault::Stall } << DownloadStatus::Failed
                                 << u"the transfer stalled: no data for 0\\.5 s"_s << true;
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
        Download download(std::move(settings));
        QCOMPARE(download.StartAndWait(), status);
        QVERIFY2(
            download.service->Message().contains(QRegularExpression(message)), qPrintable(download.service->Message()));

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
        QVERIFY(!QFileInfo::exists(output + u"/update.bin"_s));

        // Start stays put after a failure; Restart (Stop, then Start) tries again.
        download.service->Start();
        QCOMPARE(download.service->Status(), DownloadStatus::Failed);
        download.service->Stop();
        QCOMPARE(download.service->Status(), DownloadStatus::NotStarted);
        QCOMPARE(download.StartAndWait(), DownloadStatus::Failed);
    }

    // With a public key, the feed's signature must be there and sign the file's bytes.
    void signatures_data()
    {
        QTest::addColumn<QString>("signature");
        QTest::addColumn<DownloadStatus>("status");
        QTest::addColumn<QString>("message");

        QTest::newRow("valid") << u"valid"_s << DownloadStatus::Completed << u"Saved to "_s;
        QTest::newRow("missing") << u"missing"_s << DownloadStatus::Failed
                                 << u"the feed carries no signature, and one is required"_s;
        QTest::newRow("of other bytes") << u"other"_s << DownloadStatus::Failed
                                        << u"the file's signature does not match"_s;
    }

    void signatures()
    {
        QFETCH(QString, signature);
        QFETCH(DownloadStatus, status);
        QFETCH(QString, message);
        QVERIFY(sodium_init() >= 0);
        unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
        unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(publicKey, secretKey);

        const QByteArray payload = Payload(200 * KiB, 6);
        const QByteArray signed_ = signature == u"other"_s ? Payload(200 * KiB, 7) : payload;
        crypto_sign_state state;
        crypto_sign_init(&state);
        crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(signed_.constData()),
            static_cast<unsigned long long>(signed_.size()));
        QByteArray bytes(crypto_sign_BYTES, Qt::Uninitialized);
        crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(bytes.data()), nullptr, secretKey);

        FaultyHttpServer server(payload);
        const QString output = NewOutput();
        DownloadSettings settings = Settings(server.Url(), payload, output);
        settings.feed.signature = signature == u"missing"_s ? QByteArray() : bytes;
        QString error;
        auto check
            = SignatureCheck::Create(QByteArray(reinterpret_cast<const char *>(publicKey), sizeof publicKey), error);
        QVERIFY2(check, qPrintable(error));
        Download download(std::move(settings), std::move(check));
        QCOMPARE(download.StartAndWait(), status);
        QVERIFY2(download.service->Message().contains(message), qPrintable(download.service->Message()));
        QCOMPARE(FilesIn(output), status == DownloadStatus::Completed ? QStringList { u"file.bin"_s } : QStringList {});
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

    // A full disk, as the file-size limit shows it: the write fails, the partial file stays.
    void aFullDiskFails()
    {
        const QString output = NewOutput();
        Download download(Settings(m_http->Url(u"/files/update.bin"_s), m_payload, output));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = 512 * KiB;
        setrlimit(RLIMIT_FSIZE, &limit);
        const DownloadStatus status = download.StartAndWait();
        setrlimit(RLIMIT_FSIZE, &previous);
        QCOMPARE(status, DownloadStatus::Failed);
        QVERIFY2(
            download.service->Message().startsWith(u"Download failed: cannot write %1/update.bin.part: "_s.arg(output)),
            qPrintable(download.service->Message()));
        QCOMPARE(FilesIn(output), QStringList { u"update.bin.part"_s });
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
        // The new run fetches the file again, under the next free name.
        QTest::newRow("Restart") << u"Restart"_s
                                 << QList<DownloadStatus> { Downloading, NotStarted, Downloading, Completed } << 1
                                 << QStringList { u"update (2).bin"_s, u"update.bin"_s };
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
        QElapsedTimer elapsed;
        elapsed.start();
        download.service->Start();
        QCOMPARE(updates, 1);
        const auto &figures = *download.service->Statistics();
        QCOMPARE(figures.BytesReceived(), 0);

        // Chunks of a 128 KiB/s transfer arrive several times a second.
        QTRY_VERIFY_WITH_TIMEOUT(download.PartialSize() >= 160 * KiB, Timeout);
        QCOMPARE(updates, 1);
        QCOMPARE(figures.BytesReceived(), 0);

        QVERIFY(clock.Timers().front()->Fire());
        QCOMPARE(updates, 2);
        const qint64 received = figures.BytesReceived();
        QVERIFY(received >= 160 * KiB);
        const double mibPerSecond = double(received) / 1024 / 1024 / (double(elapsed.elapsed()) / 1000);
        QVERIFY2(figures.Speed() >= mibPerSecond * 0.95 && figures.Speed() <= mibPerSecond * 1.05,
            qPrintable(u"%1 MiB/s where %2 came"_s.arg(figures.Speed()).arg(mibPerSecond)));
        QVERIFY(figures.Remaining() > Korvane::Kit::TimeSpan::Zero());
        download.service->Stop();
    }

    // --public-key makes the signature mandatory for the download the command line sets up: a feed
    // without one fails, and its file is not kept.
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
        QCOMPARE(download->Message(),
            u"Download failed: the feed carries no signature, and one is required; the file was deleted"_s);
        QCOMPARE(FilesIn(output), QStringList {});
    }
};

KORVANE_TEST_MAIN(TestHttpDownloadService)
#include "tst_httpdownloadservice.moc"
