/*
 * Tests reading the update feed and the helpers that name the downloaded file and measure its
 * speed. UpdateFeed::Parse takes the JSON and the feed's own URL. It returns a feed whose file URL
 * is resolved against that URL, or nothing together with a reason. ReadUpdateFeed fetches a feed
 * from a path, a file URL or HTTP within a deadline, and refuses sources that are not regular
 * files. SafeFileName turns a download URL into a local name, UnusedFilePath numbers that name
 * past existing entries, and TransferRate averages bytes over a sliding window.
 */
#include <Services/Update/FeedReader.h>
#include <Services/Update/FileNames.h>
#include <Services/Update/TransferRate.h>

#include <FaultyHttpServer.h>
#include <TestMain.h>

#ifdef Q_OS_WIN
#include <QLocalServer>
#else
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Korvane::Client::Services::Update::ReadUpdateFeed;
using Korvane::Client::Services::Update::SafeFileName;
using Korvane::Client::Services::Update::TransferRate;
using Korvane::Client::Services::Update::UnusedFilePath;
using Korvane::Client::Services::Update::UpdateFeed;

namespace {
// The digest used by every well-formed feed; parse checks that it comes back unchanged through
// toHex.
const QString Sha = u"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"_s;

// extra is spliced in just before the closing brace, so it must begin with a comma.
QByteArray Feed(const QString &url, const QString &extra = {})
{
    return u"{\"version\": \"12.0.1\", \"url\": \"%1\", \"size\": 1048576, \"sha256\": \"%2\"%3}"_s.arg(url, Sha, extra)
        .toUtf8();
}
} // namespace

class TestUpdateFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fileUrl"); // empty: rejected
        QTest::addColumn<QString>("error");

        // The feed's own URL; relative file URLs resolve against its directory, /stable/.
        const QString base = u"https://updates.example.org/stable/feed.json"_s;
        QTest::newRow("relative url") << Feed(u"korvane-12.0.1.tar.xz"_s)
                                      << u"https://updates.example.org/stable/korvane-12.0.1.tar.xz"_s << QString();
        QTest::newRow("absolute url") << Feed(u"http://mirror.example.net/k.bin"_s)
                                      << u"http://mirror.example.net/k.bin"_s << QString();
        // A signature is accepted when it is the base64 form of 64 bytes; the 63-byte row below is
        // refused.
        QTest::newRow("with a signature")
            << Feed(u"k.bin"_s, u", \"signature\": \"%1\""_s.arg(QString::fromLatin1(QByteArray(64, 'x').toBase64())))
            << base.section(u'/', 0, -2) + u"/k.bin"_s << QString();
        QTest::newRow("not JSON") << QByteArray("{\"version\": ") << QString() << u"not JSON"_s;
        QTest::newRow("an array") << QByteArray("[]") << QString() << u"not a JSON object"_s;
        QTest::newRow("no version") << QByteArray("{\"url\": \"k.bin\", \"size\": 1, \"sha256\": \"\"}") << QString()
                                    << u"\"version\" is missing"_s;
        QTest::newRow("ftp url") << Feed(u"ftp://example.org/k.bin"_s) << QString() << u"\"url\" is missing or not"_s;
        // Rows built with replace change a single field of a good feed, so only that field can be
        // at fault.
        QTest::newRow("size not whole") << Feed(u"k.bin"_s).replace("1048576", "1.5") << QString()
                                        << u"\"size\" is missing"_s;
        QTest::newRow("size zero") << Feed(u"k.bin"_s).replace("1048576", "0") << QString() << u"\"size\" is missing"_s;
        QTest::newRow("sha256 too short")
            << Feed(u"k.bin"_s).replace(Sha.toLatin1(), "9f86") << QString() << u"\"sha256\" is missing"_s;
        // Replaces the first four characters of Sha, which are 9f86, so the digest keeps its
        // length but stops being hex.
        QTest::newRow("sha256 not hex") << Feed(u"k.bin"_s).replace("9f86", "zz86") << QString()
                                        << u"\"sha256\" is missing"_s;
        // The version is shown in the header and the toast: a version, nothing that could pass for
        // markup or turn the text around.
        QTest::newRow("version of markup") << Feed(u"k.bin"_s).replace("12.0.1", "<font color=red>1</font>")
                                           << QString() << u"\"version\" is not a version"_s;
        QTest::newRow("version with a right-to-left override")
            << Feed(u"k.bin"_s).replace("12.0.1", "1.0.21\\u202e") << QString() << u"\"version\" is not a version"_s;
        // Ten thousand digits without dots are refused, so a version is bounded in length as well
        // as in form.
        QTest::newRow("version of 10,000 characters")
            << Feed(u"k.bin"_s).replace("12.0.1", QByteArray(10000, '1')) << QString()
            << u"\"version\" is not a version"_s;
        QTest::newRow("signature of 63 bytes")
            << Feed(u"k.bin"_s, u", \"signature\": \"%1\""_s.arg(QString::fromLatin1(QByteArray(63, 'x').toBase64())))
            << QString() << u"\"signature\" is not the base64 form of 64 bytes"_s;
    }

    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fileUrl);
        QFETCH(QString, error);
        QString reason;
        // reason is set only on rejection; the error columns hold prefixes because the reason goes
        // on with detail.
        const auto feed = UpdateFeed::Parse(json, QUrl(u"https://updates.example.org/stable/feed.json"_s), reason);
        // An empty fileUrl column marks the rows that must be rejected.
        QCOMPARE(feed.has_value(), !fileUrl.isEmpty());
        if (feed) {
            QCOMPARE(feed->fileUrl, QUrl(fileUrl));
            QCOMPARE(feed->version, u"12.0.1"_s);
            QCOMPARE(feed->size, 1048576);
            QCOMPARE(feed->sha256.toHex(), Sha.toLatin1());
        } else {
            QVERIFY2(reason.startsWith(error), qPrintable(reason));
        }
    }

    // The feed from a local path, a file URL and over HTTP; each failure is one line naming the feed.
    void read()
    {
        QTemporaryDir directory;
        const QString path = directory.filePath(u"feed.json"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Feed(u"https://example.org/k.bin"_s));
        file.close();

        QString error;
        for (const QString &location : { path, QUrl::fromLocalFile(path).toString() }) {
            const auto feed = ReadUpdateFeed(location, error);
            QVERIFY2(feed, qPrintable(error));
            QCOMPARE(feed->fileUrl, QUrl(u"https://example.org/k.bin"_s));
        }

        // Over HTTP, the file's URL is relative to the feed's.
        Korvane::Testing::FaultyHttpServer server(Feed(u"files/k.bin"_s));
        // files/k.bin, relative to /stable/feed.json, resolves to /stable/files/k.bin on the same
        // server.
        const auto remote = ReadUpdateFeed(server.Url(u"/stable/feed.json"_s).toString(), error);
        QVERIFY2(remote, qPrintable(error));
        QCOMPARE(remote->fileUrl, server.Url(u"/stable/files/k.bin"_s));

        QVERIFY(!ReadUpdateFeed(directory.filePath(u"missing.json"_s), error));
#ifdef Q_OS_WIN
        const QString missing = qt_error_string(2); // ERROR_FILE_NOT_FOUND, in the system's words
#else
        const QString missing = u"No such file or directory"_s;
#endif
        // A failed read gives one reason: the feed's location as given, then the system's error
        // text.
        QCOMPARE(error, u"cannot read the update feed %1: %2"_s.arg(directory.filePath(u"missing.json"_s), missing));

        // The served JSON is valid, but its version is a number rather than text.
        Korvane::Testing::FaultyHttpServer broken("{\"version\": 3}");
        QVERIFY(!ReadUpdateFeed(broken.Url(u"/feed.json"_s).toString(), error));
        QCOMPARE(error,
            u"the update feed %1 is malformed: \"version\" is missing or not a text"_s.arg(
                broken.Url(u"/feed.json"_s).toString()));

        Korvane::Testing::FaultyHttpServer silent("{}");
        silent.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::Stall });
        // The Stall fault never completes the answer, so the 300 ms deadline ends the read,
        // reported as 0.3 s.
        QVERIFY(!ReadUpdateFeed(silent.Url(u"/feed.json"_s).toString(), error, 300ms));
        QCOMPARE(error,
            u"cannot read the update feed %1: no complete answer within 0.3 s"_s.arg(silent.Url(u"/feed.json"_s).toString()));
        QVERIFY(!error.contains(u'\n'));
    }

    // Sources that would keep the program without a window for ever, or fill its memory: a feed
    // that drips (each byte well within the idle timeout), a device without end, a FIFO no one
    // writes. Each is refused at once or by the deadline.
    void unboundedSourcesAreRefused()
    {
        Korvane::Testing::FaultyHttpServer dripping(Feed(u"k.bin"_s));
        // Drip keeps bytes arriving, so no idle timeout fires; only the overall 500 ms deadline
        // stops the read.
        dripping.SetFaults({ Korvane::Testing::FaultyHttpServer::Fault::Drip });
        QString error;
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!ReadUpdateFeed(dripping.Url(u"/feed.json"_s).toString(), error, 500ms));
        QCOMPARE(error,
            u"cannot read the update feed %1: no complete answer within 0.5 s"_s.arg(
                dripping.Url(u"/feed.json"_s).toString()));

#ifdef Q_OS_WIN
        const QString device = u"NUL"_s;
        // A named pipe with a listener that never writes.
        QLocalServer pipeServer;
        // The pipe is named after the process ID so that test runs at the same time do not clash.
        QVERIFY(pipeServer.listen(u"korvane-feed-%1"_s.arg(QCoreApplication::applicationPid())));
        const QString fifo = pipeServer.fullServerName();
#else
        const QString device = u"/dev/zero"_s;
        QTemporaryDir directory;
        const QString fifo = directory.filePath(u"feed.fifo"_s);
        // A FIFO that no one writes to would block a read, so it must be refused by its type
        // before any read.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
#endif
        QVERIFY(!ReadUpdateFeed(device, error));
        QCOMPARE(error, u"cannot read the update feed %1: not a regular file"_s.arg(device));
        QVERIFY(!ReadUpdateFeed(fifo, error));
        QCOMPARE(error, u"cannot read the update feed %1: not a regular file"_s.arg(fifo));
        // Both at once, not by a timeout.
        QVERIFY2(elapsed.elapsed() < 5000, qPrintable(QString::number(elapsed.elapsed())));
    }

    void safeFileName_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("name");

        // Only the last path segment is kept, without the query or fragment.
        QTest::newRow("plain") << u"https://e.org/a/korvane-12.0.1.tar.xz?x=1#y"_s << u"korvane-12.0.1.tar.xz"_s;
        // Encoded separators are decoded before the last segment is taken, so
        // ..%2F..%2Fetc%2Fpasswd comes down to passwd.
        QTest::newRow("encoded slash") << u"https://e.org/a/..%2F..%2Fetc%2Fpasswd"_s << u"passwd"_s;
        QTest::newRow("backslash") << u"https://e.org/a/..%5C..%5Cevil.exe"_s << u"evil.exe"_s;
        // Leading dots are removed, and a name left empty, as in the ".." and no-path rows,
        // becomes download.
        QTest::newRow("leading dots") << u"https://e.org/.bashrc"_s << u"bashrc"_s;
        QTest::newRow("dot dot") << u"https://e.org/a/.."_s << u"download"_s;
        QTest::newRow("control characters") << u"https://e.org/a%0Ab%07c.bin"_s << u"a_b_c.bin"_s;
        // Each reserved character becomes one underscore: after b come >, :, ", |, ? and *, which
        // gives six.
        QTest::newRow("reserved characters") << u"https://e.org/a%3Cb%3E%3A%22%7C%3F*.bin"_s << u"a_b______.bin"_s;
        QTest::newRow("no path") << u"https://e.org"_s << u"download"_s;
        QTest::newRow("trailing slash") << u"https://e.org/dir/"_s << u"download"_s;
        // Cut to 200 bytes of UTF-8 (".part" and a number must still fit in 255), between
        // characters, keeping the suffix.
        QTest::newRow("100 CJK characters") << u"https://e.org/"_s + QString(100, QChar(0x4e2d)) + u".bin"_s
                                            << QString(65, QChar(0x4e2d)) + u".bin"_s;
        // Each emoji takes 4 bytes: 49 of them plus .bin make exactly 200 bytes, and a 50th would
        // pass the limit.
        QTest::newRow("60 emoji") << u"https://e.org/"_s + QString::fromUcs4(U"\U0001F600").repeated(60) + u".bin"_s
                                  << QString::fromUcs4(U"\U0001F600").repeated(49) + u".bin"_s;
        QTest::newRow("a right-to-left override") << u"https://e.org/a%E2%80%AEnib.exe"_s << u"a_nib.exe"_s;
        // Names Windows opens as devices, whatever their suffix or case.
        QTest::newRow("device") << u"https://e.org/a/NUL"_s << u"_NUL"_s;
        QTest::newRow("device with suffixes") << u"https://e.org/a/con.tar.gz"_s << u"_con.tar.gz"_s;
        QTest::newRow("device, spaces before the suffix") << u"https://e.org/a/Com1%20%20.exe"_s << u"_Com1  .exe"_s;
        QTest::newRow("device, superscript digit") << u"https://e.org/a/lpt%C2%B9.bin"_s << u"_lpt\u00b9.bin"_s;
        QTest::newRow("console input") << u"https://e.org/a/CONIN$"_s << u"_CONIN$"_s;
        QTest::newRow("not a device") << u"https://e.org/a/console.exe"_s << u"console.exe"_s;
        QTest::newRow("not a device either") << u"https://e.org/a/com10.bin"_s << u"com10.bin"_s;
    }

    void safeFileName()
    {
        QFETCH(QString, url);
        QFETCH(QString, name);
        QCOMPARE(SafeFileName(QUrl(url)), name);
    }

    void unusedFilePathsAreNumbered()
    {
        QTemporaryDir directory;
        const auto touch = [&](const QString &name) {
            QFile file(directory.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        };
        // A free name comes back unchanged. A taken one gets " (n)" before its suffix, starting at
        // 2 and skipping numbers already in use, or at the end when there is no suffix.
        QCOMPARE(UnusedFilePath(directory.path(), u"k-1.0.tar.xz"_s), directory.filePath(u"k-1.0.tar.xz"_s));
        touch(u"k-1.0.tar.xz"_s);
        touch(u"k-1.0 (2).tar.xz"_s);
        QCOMPARE(UnusedFilePath(directory.path(), u"k-1.0.tar.xz"_s), directory.filePath(u"k-1.0 (3).tar.xz"_s));
        touch(u"setup.exe"_s);
        QCOMPARE(UnusedFilePath(directory.path(), u"setup.exe"_s), directory.filePath(u"setup (2).exe"_s));
        touch(u"README"_s);
        QCOMPARE(UnusedFilePath(directory.path(), u"README"_s), directory.filePath(u"README (2)"_s));
        // A link that leads nowhere takes its name too: a file made there would land at its target.
        QVERIFY(QFile::link(directory.filePath(u"elsewhere/k.bin"_s), directory.filePath(u"k.bin"_s)));
        QCOMPARE(UnusedFilePath(directory.path(), u"k.bin"_s), directory.filePath(u"k (2).bin"_s));
    }

    // The speed is the average over the window, so a burst moves it by its share only.
    void transferRateAveragesOverItsWindow()
    {
        // A 5 s window.
        TransferRate rate(5s);
        QCOMPARE(rate.BytesPerSecond(), 0.0);
        // Reset sets the starting point, 1000 bytes at 0 ms; with no later sample the speed is
        // still 0.
        rate.Reset(0ms, 1000);
        QCOMPARE(rate.BytesPerSecond(), 0.0);
        qint64 bytes = 1000;
        for (int second = 1; second <= 10; ++second) {
            bytes += second == 8 ? 6000 : 1000; // one burst of six seconds' worth
            // Add takes the time and the running byte total, not the increase since the last call.
            rate.Add(std::chrono::seconds(second), bytes);
        }
        // From second 5 to 10: 4 × 1000 + 6000 over 5 s, where the last tick alone would say 1000
        // and the burst's tick 6000.
        QCOMPARE(rate.BytesPerSecond(), 2000.0);
        // Reset drops the earlier samples: 500 bytes over the next 0.5 s give 1000 bytes per
        // second.
        rate.Reset(20s, bytes);
        rate.Add(20500ms, bytes + 500);
        QCOMPARE(rate.BytesPerSecond(), 1000.0);
    }
};

KORVANE_TEST_MAIN(TestUpdateFeed)
#include "tst_updatefeed.moc"
