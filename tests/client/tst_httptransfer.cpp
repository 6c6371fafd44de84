#include <Services/Update/DownloadFile.h>
#include <Services/Update/HttpTransfer.h>

#include <FaultyHttpServer.h>
#include <ManualTimer.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstring>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Korvane::Client::Services::Update::DownloadFile;
using Korvane::Client::Services::Update::DownloadSettings;
using Korvane::Client::Services::Update::HttpTransfer;
using Korvane::Client::Services::Update::PartialBytes;
using Korvane::Kit::ManualClock;
using Korvane::Kit::TimeSpan;
using Korvane::Testing::FaultyHttpServer;

Q_DECLARE_METATYPE(PartialBytes)

namespace {
constexpr int Timeout = 30000;
constexpr qint64 Size = 64 * 1024;

QByteArray Payload(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

const QByteArray &File()
{
    static const QByteArray bytes = Payload(Size, 24);
    return bytes;
}

// An answer as it goes on the wire: a status line, header lines and the body.
QByteArray Answer(const QByteArray &status, const QByteArray &headers, const QByteArray &body)
{
    return "HTTP/1.1 " + status + "\r\nConnection: close\r\n" + headers + "\r\n" + body;
}

QByteArray Length(qint64 bytes)
{
    return "Content-Length: " + QByteArray::number(bytes) + "\r\n";
}

QByteArray Range(qint64 first, qint64 last, const QByteArray &total)
{
    return "Content-Range: bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + total + "\r\n";
}

// The offset of the request's "Range: bytes=N-"; 0 without one.
qint64 RangeOf(const QByteArray &head)
{
    static const QRegularExpression pattern(u"\\r\\nRange: bytes=(\\d+)-"_s);
    return pattern.match(QString::fromLatin1(head)).captured(1).toLongLong();
}

// A transfer into a partial file of its own, and what it reported.
struct Transfer
{
    DownloadSettings settings;
    DownloadFile file;
    QStringList messages;
    int retries = 0;
    bool completed = false;
    std::optional<QString> failure;
    PartialBytes bytes = PartialBytes::Keep;
    HttpTransfer transfer;

    Transfer(DownloadSettings s, const QString &directory)
        : settings(std::move(s))
        , file(directory, u"file.bin"_s, nullptr)
        , transfer(settings, file,
              { .message =
                      [this](const QString &message) {
                          messages << message;
                          retries += message.startsWith(u"Connection lost"_s) ? 1 : 0;
                      },
                  .complete = [this] { completed = true; },
                  .failed =
                      [this](const QString &reason, PartialBytes what) {
                          failure = reason;
                          bytes = what;
                      } })
    {
    }

    [[nodiscard]] bool Ended() const { return completed || failure.has_value(); }

    // Opens the file with `held` bytes in it, dated `time`, and begins from them.
    [[nodiscard]] bool Begin(const QByteArray &held, const QDateTime &time = {})
    {
        QString error;
        if (!file.Open(error)) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (!held.isEmpty()) {
            char *buffer = file.Acquire();
            if (!buffer) {
                return false;
            }
            std::memcpy(buffer, held.constData(), size_t(held.size()));
            file.Append(buffer, held.size());
        }
        file.Suspend(time); // the bytes written, and the file dated
        transfer.Resume(file.Size());
        transfer.Begin();
        return true;
    }

    // Waits for the end, letting each retry's delay (`delay`, on `clock`) pass as it comes.
    [[nodiscard]] bool RunToEnd(ManualClock &clock, TimeSpan delay)
    {
        while (!Ended()) {
            const int waiting = retries;
            if (!QTest::qWaitFor([&] { return Ended() || retries > waiting; }, Timeout)) {
                return false;
            }
            if (!Ended()) {
                clock.Advance(delay);
            }
        }
        return true;
    }

    // What the file holds once its writer has written all it was given.
    [[nodiscard]] QByteArray Written()
    {
        file.Settle();
        QFile read(file.Path());
        return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
    }
};

DownloadSettings SettingsFor(const FaultyHttpServer &server, qint64 size = Size)
{
    DownloadSettings settings;
    settings.feed.fileUrl = server.Url();
    settings.feed.size = size;
    settings.stallTimeout = 1h;
    settings.rateWindow = 1h;
    settings.retryDelays = { 1s };
    return settings;
}
} // namespace

// The HTTP exchange alone, against a server on the loopback interface that answers as each case
// says, on the manual clock: only what a case advances of it passes.
class TestHttpTransfer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    int m_directories = 0;

    QString NewDirectory() { return m_root.filePath(u"run-%1"_s.arg(++m_directories)); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        qRegisterMetaType<PartialBytes>();
    }

    // Every answer's head is checked against the request and the feed before a byte of its body
    // is kept: a range other than the one asked for keeps the bytes held, a file of another size
    // deletes them, the whole file where a range was asked for starts the file over.
    void theAnswerIsCheckedAgainstTheRequestAndTheFeed_data()
    {
        QTest::addColumn<qint64>("held"); // bytes in the partial file at the start
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("failure"); // a pattern; empty when the file completes
        QTest::addColumn<PartialBytes>("bytes");

        const QByteArray &file = File();
        const qint64 held = 16 * 1024;
        const QByteArray size = QByteArray::number(Size);
        const QByteArray rest = file.mid(held);
        const QByteArray partial = "206 Partial Content";
        const auto keep = PartialBytes::Keep;
        const auto del = PartialBytes::Delete;

        QTest::newRow("206 from the offset asked for")
            << held << Answer(partial, Range(held, Size - 1, size) + Length(rest.size()), rest) << QString() << keep;
        QTest::newRow("206 of a file of unknown size")
            << held << Answer(partial, Range(held, Size - 1, "*") + Length(rest.size()), rest) << QString() << keep;
        QTest::newRow("206 from another offset")
            << held << Answer(partial, Range(0, Size - 1, size) + Length(Size), file)
            << u"^the server answered a range that was not asked for$"_s << keep;
        QTest::newRow("206 without Content-Range") << held << Answer(partial, Length(rest.size()), rest)
                                                   << u"^the server answered a range that was not asked for$"_s << keep;
        QTest::newRow("206 of a larger file")
            << held << Answer(partial, Range(held, Size - 1, QByteArray::number(Size + 1)) + Length(rest.size()), rest)
            << u"^the server's file has 65537 bytes, the feed says 65536$"_s << del;
        // The bytes held are not the file's start: a file kept whole is the answer's alone.
        QTest::newRow("200 to a range: the file starts over")
            << held << Answer("200 OK", Length(Size), file) << QString() << keep;
        QTest::newRow("200 without a length") << qint64(0) << Answer("200 OK", {}, file) << QString() << keep;
        QTest::newRow("200 of a shorter length")
            << qint64(0) << Answer("200 OK", Length(Size - 1), file.left(Size - 1))
            << u"^the server's file has 65535 bytes, the feed says 65536$"_s << del;
        QTest::newRow("200 with more bytes than the feed names")
            << qint64(0) << Answer("200 OK", {}, file + "x")
            << u"^the server sent more than the 65536 bytes the feed names$"_s << del;
        QTest::newRow("404") << qint64(0) << Answer("404 Not Found", Length(4), "gone")
                             << u"^the server answered HTTP 404 Not Found for http://127\\.0\\.0\\.1:\\d+/file\\.bin$"_s
                             << keep;
        QTest::newRow("416 to a range") << held << Answer("416 Range Not Satisfiable", Length(0), {})
                                        << u"^the server answered HTTP 416 Range Not Satisfiable for "_s << keep;
    }

    void theAnswerIsCheckedAgainstTheRequestAndTheFeed()
    {
        QFETCH(qint64, held);
        QFETCH(QByteArray, answer);
        QFETCH(QString, failure);
        QFETCH(PartialBytes, bytes);

        ManualClock clock;
        FaultyHttpServer server(File());
        server.SetResponder([&](const QByteArray &, qsizetype) { return answer; });
        Transfer run(SettingsFor(server), NewDirectory());
        // Bytes of another run: asked for by range, under If-Range with their date.
        const QDateTime date(QDate(1994, 11, 6), QTime(8, 49, 37), QTimeZone::utc());
        QVERIFY(run.Begin(Payload(held, 7), date));
        QVERIFY(QTest::qWaitFor([&] { return run.Ended() || run.retries > 0; }, Timeout));

        const QByteArray request = server.Requests().value(0);
        QCOMPARE(RangeOf(request), held);
        QCOMPARE(request.contains("\r\nIf-Range: Sun, 06 Nov 1994 08:49:37 GMT"), held > 0);
        QCOMPARE(server.Requests().size(), 1);
        if (failure.isEmpty()) {
            QVERIFY2(run.completed, qPrintable(run.failure.value_or(QString())));
            QCOMPARE(run.transfer.Received(), Size);
            // The bytes held stay where the range follows them; a whole file replaces them.
            const QByteArray expected
                = answer.startsWith("HTTP/1.1 206") ? Payload(held, 7) + File().mid(held) : File();
            QVERIFY(run.Written() == expected);
        } else {
            QVERIFY(!run.completed);
            QVERIFY(run.failure);
            QVERIFY2(run.failure->contains(QRegularExpression(failure)), qPrintable(*run.failure));
            QCOMPARE(run.bytes, bytes);
            // Nothing of a refused answer's body is written; of a body that runs past the feed's
            // size, only what came before the piece that did.
            const QByteArray written = run.Written();
            if (failure.contains(u"sent more than"_s)) {
                QVERIFY(written.size() < Size && File().startsWith(written));
            } else {
                QVERIFY(written == Payload(held, 7));
            }
        }
        QCOMPARE(run.messages, QStringList {});
    }

    // The retry after a lost connection asks for the rest under the server's strong validator for
    // the bytes it has: the ETag, or Last-Modified where the ETag is weak; never a weak one.
    void theRetryAsksUnderAStrongValidator_data()
    {
        QTest::addColumn<QByteArray>("validators");
        QTest::addColumn<QByteArray>("ifRange"); // empty: none sent

        const QByteArray date = "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n";
        QTest::newRow("strong ETag") << "ETag: \"v1\"\r\n" + date << QByteArray("\"v1\"");
        QTest::newRow("weak ETag") << "ETag: W/\"v1\"\r\n" + date << QByteArray("Sun, 06 Nov 1994 08:49:37 GMT");
        QTest::newRow("neither") << QByteArray() << QByteArray();
    }

    void theRetryAsksUnderAStrongValidator()
    {
        QFETCH(QByteArray, validators);
        QFETCH(QByteArray, ifRange);

        ManualClock clock;
        FaultyHttpServer server(File());
        const qint64 half = Size / 2;
        server.SetResponder([&](const QByteArray &, qsizetype index) {
            return index == 0 ? Answer("200 OK", validators + Length(Size), File().left(half))
                              : Answer("206 Partial Content",
                                  validators + Range(half, Size - 1, QByteArray::number(Size)) + Length(Size - half),
                                  File().mid(half));
        });
        Transfer run(SettingsFor(server), NewDirectory());
        QVERIFY(run.Begin({}));
        QVERIFY(run.RunToEnd(clock, TimeSpan::FromSeconds(1)));
        QVERIFY2(run.completed, qPrintable(run.failure.value_or(QString())));
        QVERIFY(run.Written() == File());

        QCOMPARE(server.Requests().size(), 2);
        const QByteArray retry = server.Requests()[1];
        QCOMPARE(RangeOf(retry), half);
        static const QRegularExpression pattern(u"\\r\\nIf-Range: ([^\\r\\n]*)"_s);
        QCOMPARE(pattern.match(QString::fromLatin1(retry)).captured(1).toLatin1(), ifRange);
        // The user hears of the loss, and of the download going on once bytes come again.
        QCOMPARE(run.messages.size(), 2);
        QVERIFY2(run.messages[0].endsWith(u"; trying again in 1 s"_s), qPrintable(run.messages[0]));
        QCOMPARE(run.messages[1], u"Downloading "_s + server.Url().toDisplayString());
    }

    // A lost connection is retried while the retries last; a try that gets further into the file
    // than any before it renews them, one that does not uses one up. Besides, a Start ends after
    // so many requests, and once it has fetched twice the file and 1 MiB, however each try went.
    void retriesAndCaps_data()
    {
        QTest::addColumn<bool>("rangesHonoured");
        QTest::addColumn<QList<qint64>>("ends"); // where each try's bytes stop; the last for all after
        QTest::addColumn<int>("retries"); // the retries a Start has
        QTest::addColumn<int>("maxAttempts");
        QTest::addColumn<QString>("failure"); // a pattern
        QTest::addColumn<qsizetype>("requests");

        // Each try brings half of what is left: always further, until the request cap.
        QList<qint64> halves;
        for (qint64 left = Size; left > 1; left /= 2) {
            halves << Size - left / 2;
        }
        QTest::newRow("further each time, by range, to the request cap")
            << true << halves << 1 << 5 << u"^the server did not deliver the file in 5 requests$"_s << qsizetype(5);
        // The whole file every time: the third try gets further than the first and renews the
        // retries; the others do not, and use them up (without the renewal, the third try's loss
        // would end it).
        QTest::newRow("no further than before uses the retries up")
            << false << QList<qint64> { Size / 2, Size / 4, Size * 3 / 4, Size / 4 } << 2 << 20
            << u"^connection closed by 127\\.0\\.0\\.1:\\d+ \\(tried 3 times\\)$"_s << qsizetype(5);
        // The whole file, a byte further every time: the retries renew, and the bytes fetched pass
        // 2 × 64 KiB + 1 MiB on the 19th try (18 tries bring 1,178,649 bytes, 19 bring 1,244,139).
        QList<qint64> creeping;
        for (qint64 i = 0; i < 40; ++i) {
            creeping << Size - 64 + i;
        }
        QTest::newRow("a byte further each time, to the byte cap")
            << false << creeping << 1 << 40
            << u"^the server sent \\d+ bytes without completing the file of 65536; giving up$"_s << qsizetype(19);
    }

    void retriesAndCaps()
    {
        QFETCH(bool, rangesHonoured);
        QFETCH(QList<qint64>, ends);
        QFETCH(int, retries);
        QFETCH(int, maxAttempts);
        QFETCH(QString, failure);
        QFETCH(qsizetype, requests);

        ManualClock clock;
        FaultyHttpServer server(File());
        server.SetResponder([&](const QByteArray &head, qsizetype index) {
            const qint64 end = ends.value(index, ends.last());
            const qint64 from = rangesHonoured ? RangeOf(head) : 0;
            const QByteArray size = QByteArray::number(Size);
            const QByteArray body = File().mid(from, end - from);
            return from > 0 ? Answer("206 Partial Content", Range(from, Size - 1, size) + Length(Size - from), body)
                            : Answer("200 OK", "ETag: \"v1\"\r\n" + Length(Size), body);
        });
        DownloadSettings settings = SettingsFor(server);
        settings.retryDelays.assign(size_t(retries), 1s);
        settings.maxAttempts = maxAttempts;
        Transfer run(std::move(settings), NewDirectory());
        QVERIFY(run.Begin({}));
        QVERIFY(run.RunToEnd(clock, TimeSpan::FromSeconds(1)));
        QVERIFY(run.failure);
        QVERIFY2(run.failure->contains(QRegularExpression(failure)), qPrintable(*run.failure));
        QCOMPARE(run.bytes, PartialBytes::Keep);
        QCOMPARE(server.Requests().size(), requests);
        // What the last try brought is kept: the bytes written are the file's.
        QVERIFY(File().startsWith(run.Written()));
        QCOMPARE(run.Written().size(), run.transfer.Received());
    }

    // The stall timeout and the minimum rate fire once their limit has passed, not a millisecond
    // or a byte before: the rate counts each window's bytes alone.
    void limitsFireAtTheirLimit_data()
    {
        QTest::addColumn<qint64>("sent"); // bytes that come before the server stalls
        QTest::addColumn<qint64>("stallMs");
        QTest::addColumn<qint64>("rateWindowMs");
        QTest::addColumn<qint64>("failsAtMs");
        QTest::addColumn<QString>("failure");

        const qint64 hour = 3600 * 1000;
        QTest::newRow("the minimum rate exactly: the next window fails")
            << qint64(1024) << hour << qint64(1000) << qint64(2000)
            << u"the transfer is too slow: 0 bytes in 1 s, less than 1024 bytes a second"_s;
        QTest::newRow("a byte short of the minimum rate")
            << qint64(1023) << hour << qint64(1000) << qint64(1000)
            << u"the transfer is too slow: 1023 bytes in 1 s, less than 1024 bytes a second"_s;
        QTest::newRow("a stall") << qint64(1024) << qint64(1500) << hour << qint64(1500)
                                 << u"the transfer stalled: no data for 1.5 s"_s;
    }

    void limitsFireAtTheirLimit()
    {
        QFETCH(qint64, sent);
        QFETCH(qint64, stallMs);
        QFETCH(qint64, rateWindowMs);
        QFETCH(qint64, failsAtMs);
        QFETCH(QString, failure);

        ManualClock clock;
        // Half the body, then silence with the connection open.
        const QByteArray file = Payload(2 * sent, 3);
        FaultyHttpServer server(file);
        server.SetFaults({ FaultyHttpServer::Fault::Stall });
        DownloadSettings settings = SettingsFor(server, file.size());
        settings.stallTimeout = std::chrono::milliseconds(stallMs);
        settings.rateWindow = std::chrono::milliseconds(rateWindowMs);
        Transfer run(std::move(settings), NewDirectory());
        QVERIFY(run.Begin({}));
        QTRY_COMPARE_WITH_TIMEOUT(run.transfer.Received(), sent, Timeout);

        clock.Advance(TimeSpan::FromMilliseconds(failsAtMs - 1));
        QVERIFY2(!run.Ended(), qPrintable(run.failure.value_or(QString())));
        clock.Advance(TimeSpan::FromMilliseconds(1));
        QVERIFY(run.failure);
        QCOMPARE(*run.failure, failure);
        QCOMPARE(run.bytes, PartialBytes::Keep);
        // Nothing of the exchange stays behind.
        QTRY_COMPARE_WITH_TIMEOUT(server.OpenConnections(), 0, 5000);
        for (const Korvane::Kit::ManualTimer *timer : clock.Timers()) {
            QVERIFY(!timer->IsEnabled());
        }
    }
};

KORVANE_TEST_MAIN(TestHttpTransfer)
#include "tst_httptransfer.moc"
