#include <Services/Update/FileDigest.h>
#include <Services/Update/SignatureCheck.h>

#include <TestKey.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::Update::FileHasher;
using Korvane::Client::Services::Update::FinalFileCheck;
using Korvane::Client::Services::Update::FinalFileInPlace;
using Korvane::Client::Services::Update::FinalFileMayBeInPlace;
using Korvane::Client::Services::Update::Mismatch;
using Korvane::Client::Services::Update::SignatureCheck;
using Korvane::Client::Services::Update::UpdateFeed;
using Korvane::Testing::TestKey;

namespace {
QByteArray Payload(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

const QString SizeChanged = u"the partial file changed on the disk while it was downloaded; it was deleted"_s;
const QString WrongDigest = u"the file's SHA-256 is not the one the feed names; the file was deleted"_s;
const QString WrongSignature = u"the file's signature does not match; the file was deleted"_s;
} // namespace

// What a downloaded file's bytes came to, and whether they are the feed's file; and the final file
// an earlier run left, taken only when it is a regular file with the feed's bytes.
class TestFileDigest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_directory;
    std::unique_ptr<TestKey> m_key;
    const QByteArray m_file = Payload(300 * 1024 + 3, 1);
    int m_names = 0;

    [[nodiscard]] UpdateFeed Feed(bool signedFeed) const
    {
        return { .version = u"12.0.1"_s,
            .fileUrl = QUrl(u"http://127.0.0.1/file.bin"_s),
            .size = m_file.size(),
            .sha256 = QCryptographicHash::hash(m_file, QCryptographicHash::Sha256),
            .signature = signedFeed ? m_key->Sign(m_file) : QByteArray(),
            .feedSignature = {},
            .urlText = {} };
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_directory.isValid());
        m_key = std::make_unique<TestKey>();
    }

    // The bytes are fed in uneven pieces, as they come off the disk; a hasher used before forgets
    // what it was fed once reset, or once it gave a result.
    void theDigestIsComparedWithTheFeed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("signature"); // "file", "other" (bytes) or none
        QTest::addColumn<bool>("checked"); // whether a signature check is given
        QTest::addColumn<QString>("before"); // what the hasher did before: "", "reset" or "result"
        QTest::addColumn<QString>("mismatch");

        const QByteArray file = m_file;
        QByteArray changed = file;
        changed[changed.size() / 2] = char(changed[changed.size() / 2] ^ 1);

        QTest::newRow("the file") << file << QString() << false << QString() << QString();
        QTest::newRow("the file, signed and checked") << file << u"file"_s << true << QString() << QString();
        QTest::newRow("after a reset") << file << u"file"_s << true << u"reset"_s << QString();
        QTest::newRow("after a result") << file << u"file"_s << true << u"result"_s << QString();
        QTest::newRow("a byte short") << file.chopped(1) << QString() << false << QString() << SizeChanged;
        QTest::newRow("a byte changed") << changed << u"file"_s << true << QString() << WrongDigest;
        QTest::newRow("signed other bytes") << file << u"other"_s << true << QString() << WrongSignature;
        QTest::newRow("not signed, with a check") << file << QString() << true << QString() << WrongSignature;
        QTest::newRow("signed other bytes, no check") << file << u"other"_s << false << QString() << QString();
    }

    void theDigestIsComparedWithTheFeed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, signature);
        QFETCH(bool, checked);
        QFETCH(QString, before);
        QFETCH(QString, mismatch);

        UpdateFeed feed = Feed(false);
        feed.signature = signature == u"file"_s ? m_key->Sign(m_file)
            : signature == u"other"_s           ? m_key->Sign(m_file.left(10))
                                                : QByteArray();
        const auto check = checked ? m_key->Check() : nullptr;
        FileHasher hasher(check.get());
        hasher.Reset();
        if (!before.isEmpty()) {
            hasher.Add(QByteArray(1000, 'x'));
            if (before == u"reset"_s) {
                hasher.Reset();
            } else {
                (void)hasher.Result(1000, {});
            }
        }
        for (qsizetype at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
            hasher.Add(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
        }
        QCOMPARE(hasher.Size(), bytes.size());
        QCOMPARE(Mismatch(feed, hasher.Result(hasher.Size(), feed.signature)), mismatch);
    }

    // Only a regular file, reached without following a link, with the feed's size and bytes (and,
    // with a check, its signature) is taken; anything else is left alone at once, without reading
    // or waiting on it.
    void aFinalFileInPlace_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<bool>("mayBe"); // worth reading: a regular file of the feed's size
        QTest::addColumn<bool>("taken");

        QTest::newRow("the file") << u"file"_s << false << true << true;
        QTest::newRow("the file, its signature checked") << u"file"_s << true << true << true;
        QTest::newRow("the file, not signed, with a check") << u"unsigned"_s << true << true << false;
        QTest::newRow("other bytes of its size") << u"other"_s << false << true << false;
        QTest::newRow("a byte too big") << u"bigger"_s << false << false << false;
        QTest::newRow("a link to the file") << u"link"_s << false << false << false;
        QTest::newRow("a FIFO") << u"fifo"_s << false << false << false;
    }

    void aFinalFileInPlace()
    {
        QFETCH(QString, kind);
        QFETCH(bool, checked);
        QFETCH(bool, mayBe);
        QFETCH(bool, taken);

        const QString directory = m_directory.filePath(u"run-%1"_s.arg(++m_names));
        QVERIFY(QDir().mkpath(directory));
        const QString path = directory + u"/file.bin"_s;
        const auto write = [](const QString &to, const QByteArray &bytes) {
            QFile file(to);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QByteArray other = m_file;
        other[0] = char(other[0] ^ 1);
        if (kind == u"file"_s || kind == u"unsigned"_s) {
            QVERIFY(write(path, m_file));
        } else if (kind == u"other"_s) {
            QVERIFY(write(path, other));
        } else if (kind == u"bigger"_s) {
            QVERIFY(write(path, m_file + 'x'));
        } else if (kind == u"link"_s) {
            QVERIFY(write(directory + u"/copy.bin"_s, m_file));
            QVERIFY(QFile::link(directory + u"/copy.bin"_s, path));
        } else if (kind == u"fifo"_s) {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        const UpdateFeed feed = Feed(kind != u"unsigned"_s);
        const auto check = checked ? m_key->Check() : nullptr;
        QCOMPARE(FinalFileMayBeInPlace(directory, u"file.bin"_s, feed), mayBe);
        QCOMPARE(FinalFileInPlace(directory, u"file.bin"_s, feed, check.get()), taken ? path : QString());
    }

    // The check on a thread of its own answers on the context's thread, later; once destroyed,
    // never. Set off many times, so an answer that slips past its destruction would show.
    void theCheckOnAThreadAnswersLaterOrNever()
    {
        const QString directory = m_directory.filePath(u"threaded"_s);
        QVERIFY(QDir().mkpath(directory));
        QFile file(directory + u"/file.bin"_s);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(m_file) == m_file.size());
        file.close();

        QObject context;
        std::optional<QString> answer;
        {
            FinalFileCheck check(
                &context, directory, u"file.bin"_s, Feed(false), nullptr, [&](const QString &path) { answer = path; });
            QVERIFY(!answer);
            QTRY_VERIFY_WITH_TIMEOUT(answer.has_value(), 10000);
            QCOMPARE(*answer, file.fileName());
        }
        int late = 0;
        for (int i = 0; i < 50; ++i) {
            FinalFileCheck check(
                &context, directory, u"file.bin"_s, Feed(false), nullptr, [&](const QString &) { ++late; });
            if (i % 2 == 1) {
                QTest::qSleep(1); // sometimes ended while it reads, sometimes once it has queued
            }
        }
        QTest::qWait(50);
        QCOMPARE(late, 0);
    }
};

KORVANE_TEST_MAIN(TestFileDigest)
#include "tst_filedigest.moc"
