#include <Services/Update/DownloadFile.h>

#include <TestMain.h>

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;
using Korvane::Client::Services::Update::DownloadFile;
using Korvane::Client::Services::Update::DownloadWriter;
using Korvane::Client::Services::Update::FileDigest;

namespace {
constexpr qint64 MiB = 1024 * 1024;

QByteArray Bytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray Sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// Appends `bytes` in pieces of at most `piece`, waiting for room whenever the writer has none;
// false when a write failed.
bool AppendAll(DownloadFile &file, QByteArrayView bytes, qint64 piece)
{
    bool room = false;
    bool failed = false;
    file.SetWriteHandlers([&] { room = true; }, [&](const QString &) { failed = true; });
    for (qint64 at = 0; at < bytes.size() && !failed;) {
        char *buffer = file.Acquire();
        if (!buffer) {
            room = false;
            if (!QTest::qWaitFor([&] { return room || failed; }, 10000)) {
                return false;
            }
            continue;
        }
        const qint64 size = std::min({ piece, bytes.size() - at, DownloadWriter::BufferBytes });
        std::memcpy(buffer, bytes.data() + at, size_t(size));
        const qint64 before = file.Size();
        file.Append(buffer, size);
        if (file.Size() != before + size) {
            return false;
        }
        at += size;
    }
    file.SetWriteHandlers({}, {});
    return !failed;
}

// Waits for a digest that must come later, never inside the call that asked for it; `error`
// says why there is none.
std::optional<FileDigest> DigestOf(DownloadFile &file, qint64 size, QString *error = nullptr)
{
    std::optional<std::optional<FileDigest>> result;
    file.Digest(size, {}, [&](const std::optional<FileDigest> &digest, const QString &why) {
        result = digest;
        if (error) {
            *error = why;
        }
    });
    if (result) {
        qWarning("the digest came inside Digest");
        return std::nullopt;
    }
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000)) {
        qWarning("no digest came");
        return std::nullopt;
    }
    return *result;
}
} // namespace

// What the rest of the download relies on from the file it writes, however the writing and the
// hashing are done: the bytes appended are the file's, resumed from those it held; the digest is
// of what the disk holds when it is made, so a file changed, grown or cut behind the download's
// back shows; a digest ended by Suspend never reports.
class TestDownloadFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_directory;
    int m_files = 0;

    QString NextName() { return u"update-%1.bin"_s.arg(++m_files); }

private Q_SLOTS:
    void theDigestIsOfWhatTheDiskHolds_data()
    {
        QTest::addColumn<qint64>("held"); // bytes in the file before it is opened
        QTest::addColumn<QString>("meddling"); // done to the file by another hand before the digest
        QTest::addColumn<qint64>("size"); // the digest's size: -1 when the file changed size as it was read

        // More than one step's worth (4 MiB), in uneven pieces.
        QTest::newRow("as written") << qint64(0) << QString() << 5 * MiB;
        QTest::newRow("resumed from bytes it held") << 3 * MiB + 5 << QString() << 5 * MiB;
        QTest::newRow("a byte changed") << qint64(0) << u"change"_s << 5 * MiB;
        QTest::newRow("grown") << qint64(0) << u"grow"_s << qint64(-1);
        QTest::newRow("cut") << qint64(0) << u"cut"_s << qint64(-1);
    }

    void theDigestIsOfWhatTheDiskHolds()
    {
        QFETCH(qint64, held);
        QFETCH(QString, meddling);
        QFETCH(qint64, size);

        const QByteArray bytes = Bytes(5 * MiB, 1);
        const QString name = NextName();
        const QString path = m_directory.filePath(name + u".part"_s);
        if (held > 0) {
            QFile earlier(path);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            QCOMPARE(earlier.write(bytes.left(held)), held);
        }
        DownloadFile file(m_directory.path(), name, nullptr);
        QString error;
        QVERIFY2(file.Open(error), qPrintable(error));
        QCOMPARE(file.Size(), held);
        QVERIFY(AppendAll(file, QByteArrayView(bytes).sliced(held), 200 * 1024 + 3));
        QCOMPARE(file.Size(), bytes.size());
        // Written, before another hand changes the file.
        file.Settle();
        QCOMPARE(file.Size(), bytes.size());

        QByteArray onDisk = bytes;
#ifdef Q_OS_WIN
        // There the open file's share mode keeps every other writer out (and a reader that does
        // not share deletion, as QFile does not).
        if (!meddling.isEmpty()) {
            QSKIP("on Windows no other hand can write the file while it is open");
        }
#else
        QFile other(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        if (meddling == u"change"_s) {
            QVERIFY(other.seek(4 * MiB + 1));
            QCOMPARE(other.write("x"), 1);
            onDisk[4 * MiB + 1] = 'x';
        } else if (meddling == u"grow"_s) {
            QVERIFY(other.seek(bytes.size()));
            QCOMPARE(other.write("more"), 4);
        } else if (meddling == u"cut"_s) {
            QVERIFY(other.resize(bytes.size() - 1000));
            onDisk.chop(1000);
        }
        other.close();
#endif

        const std::optional<FileDigest> digest = DigestOf(file, bytes.size());
        QVERIFY(digest);
        QCOMPARE(digest->size, size);
        if (size >= 0) {
            QCOMPARE(digest->sha256, Sha256(onDisk));
        }
        QVERIFY(digest->signatureValid);
    }

    // The last buffer's write fails while the digest waits for it (a full device, a size limit):
    // the digest fails with the write's reason, and the file keeps the whole pieces written.
    void aWriteThatFailsUnderTheDigestSaysWhy()
    {
#ifdef Q_OS_WIN
        QSKIP("the size limit of a process is POSIX's");
#else
        const QByteArray bytes = Bytes(DownloadWriter::BufferBytes, 3);
        DownloadFile file(m_directory.path(), NextName(), nullptr);
        QString error;
        QVERIFY2(file.Open(error), qPrintable(error));
        QVERIFY(AppendAll(file, bytes.first(1000), 1000));
        file.Settle();

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous {};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        const auto restore = qScopeGuard([&] { setrlimit(RLIMIT_FSIZE, &previous); });
        // Appended, and the digest asked for at once, as when the last bytes of a transfer come.
        char *buffer = file.Acquire();
        QVERIFY(buffer);
        std::memcpy(buffer, bytes.constData(), size_t(bytes.size()));
        file.Append(buffer, bytes.size());
        const std::optional<FileDigest> digest = DigestOf(file, 1000 + bytes.size(), &error);
        QVERIFY(!digest);
        QCOMPARE(error,
            u"cannot write %1: the file is larger than this file system or this process allows"_s.arg(
                QDir::toNativeSeparators(file.Path())));
        QCOMPARE(file.Size(), 1000);
#endif
    }

    // Suspend ends a digest under way: it never reports, and a new one runs whole.
    void aSuspendedDigestNeverReports()
    {
        const QByteArray bytes = Bytes(9 * MiB, 2);
        DownloadFile file(m_directory.path(), NextName(), nullptr);
        QString error;
        QVERIFY2(file.Open(error), qPrintable(error));
        QVERIFY(AppendAll(file, bytes, DownloadWriter::BufferBytes));

        int reports = 0;
        file.Digest(bytes.size(), {}, [&](const std::optional<FileDigest> &, const QString &) { ++reports; });
        QCoreApplication::processEvents();
        file.Suspend({});
        QTest::qWait(50);
        QCOMPARE(reports, 0);

        const std::optional<FileDigest> digest = DigestOf(file, bytes.size());
        QVERIFY(digest);
        QCOMPARE(digest->size, bytes.size());
        QCOMPARE(digest->sha256, Sha256(bytes));
        QCOMPARE(reports, 0);
    }
};

KORVANE_TEST_MAIN(TestDownloadFile)
#include "tst_downloadfile.moc"
