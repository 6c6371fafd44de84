#include <Services/Update/DownloadWriter.h>
#include <Services/Update/PartialFile.h>
#include <Services/Update/SignatureCheck.h>

#include <TestKey.h>
#include <TestMain.h>

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <thread>
#include <sys/mount.h>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using Korvane::Client::Services::Update::DownloadWriter;
using Korvane::Client::Services::Update::PartialFile;
using Korvane::Client::Services::Update::SignatureCheck;
using State = DownloadWriter::State;

namespace {
constexpr qint64 KiB = 1024;
constexpr qint64 Piece = DownloadWriter::BufferBytes;

QByteArray Payload(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray Sha256(QByteArrayView bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void Overwrite(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A partial file, the writer on it with a publisher's signature check, and its wakes, which end
// a wait.
struct Fixture
{
    QTemporaryDir directory;
    PartialFile file;
    Korvane::Testing::TestKey key;
    std::unique_ptr<SignatureCheck> signatureCheck = key.Check();
    int wakes = 0;
    QEventLoop *waiting = nullptr;
    std::unique_ptr<DownloadWriter> writer;

    explicit Fixture(int buffers = DownloadWriter::DefaultBuffers, const QString &where = {})
        : file(where.isEmpty() ? directory.path() : where, u"update.bin"_s)
    {
        QString error;
        if (!file.Open(error)) {
            qFatal("%s", qPrintable(error));
        }
        writer = std::make_unique<DownloadWriter>(file, signatureCheck.get(), [this] {
            ++wakes;
            if (waiting) {
                waiting->quit();
            }
        }, buffers);
    }

    // Runs the events until the writer wakes its owner (false after 10 s without).
    bool WaitForWake()
    {
        const int before = wakes;
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        waiting = nullptr;
        return wakes > before;
    }

    // Hands `bytes` over in pieces of `piece`, waiting whenever every buffer is taken; false
    // when the writer stopped taking them.
    bool Feed(QByteArrayView bytes, qint64 piece = Piece)
    {
        for (qint64 at = 0; at < bytes.size();) {
            char *buffer = writer->Acquire();
            if (!buffer) {
                if (writer->Status() != State::Running || !WaitForWake()) {
                    return false;
                }
                continue;
            }
            const qint64 size = std::min({ piece, Piece, bytes.size() - at });
            std::memcpy(buffer, bytes.data() + at, size_t(size));
            writer->Submit(buffer, size);
            at += size;
        }
        return true;
    }

    // Finishes at `size` and waits for the digest.
    bool FinishAt(qint64 size)
    {
        writer->Finish(size);
        while (writer->Status() == State::Running) {
            if (!WaitForWake()) {
                return false;
            }
        }
        return writer->Status() == State::Finished;
    }

    [[nodiscard]] QByteArray OnDisk() const { return ReadFile(file.Path()); }
    // Whether the signature check was fed `bytes`, as the hash was (it forgets them).
    [[nodiscard]] bool SignatureFed(const QByteArray &bytes) const { return signatureCheck->Verify(key.Sign(bytes)); }
};
} // namespace

class TestDownloadWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Whatever the pieces and however few the buffers, the file holds the bytes in order and the
    // digest is theirs.
    void writesAndHashesTheBytesInOrder_data()
    {
        QTest::addColumn<qint64>("piece");
        QTest::addColumn<int>("buffers");
        QTest::addColumn<qint64>("offset");
        QTest::newRow("whole buffers") << Piece << 8 << qint64(0);
        QTest::newRow("odd pieces, one buffer") << 7 * KiB + 3 << 1 << qint64(0);
        QTest::newRow("single bytes") << qint64(1) << 2 << 3 * Piece + 5;
        QTest::newRow("after bytes already in the file") << 100 * KiB + 1 << 3 << Piece + 17;
    }

    void writesAndHashesTheBytesInOrder()
    {
        QFETCH(qint64, piece);
        QFETCH(int, buffers);
        QFETCH(qint64, offset);
        const QByteArray payload = Payload(piece == 1 ? 3 * Piece + 5 + 4 * KiB : 4 * 1024 * KiB + 13, 1);
        Fixture fixture(buffers);
        QString error;
        // What an earlier run left: hashed again from the file.
        QVERIFY(fixture.file.Write(payload.constData(), offset, error));
        fixture.writer->Begin(offset);
        QVERIFY(fixture.Feed(QByteArrayView(payload).sliced(offset), piece));
        QVERIFY(fixture.FinishAt(payload.size()));
        QCOMPARE(fixture.writer->Written(), payload.size());
        QCOMPARE(fixture.writer->Verified(), payload.size());
        QCOMPARE(fixture.writer->Digest().toHex(), Sha256(payload).toHex());
        QVERIFY(fixture.SignatureFed(payload));
        QVERIFY(fixture.OnDisk() == payload);
    }

    // With every buffer taken, no more are given out until one is written and hashed; then the
    // owner is woken, or, with a room handler, the handler runs on one of the writer's threads.
    // What the receiving side holds stays within the buffers.
    void aFullPoolHoldsTheReceiverBack_data()
    {
        QTest::addColumn<bool>("handler");
        QTest::newRow("room through the wake") << false;
        QTest::newRow("room through its handler") << true;
    }

    void aFullPoolHoldsTheReceiverBack()
    {
        QFETCH(bool, handler);
        Fixture fixture(3);
        std::atomic<int> rooms = 0;
        std::atomic<bool> onOwnersThread = false;
        if (handler) {
            fixture.writer->SetRoomHandler([&] {
                onOwnersThread = onOwnersThread || QThread::currentThread() == thread();
                ++rooms;
            });
        }
        fixture.writer->Begin(0);
        std::vector<char *> taken;
        for (int i = 0; i < 3; ++i) {
            taken.push_back(fixture.writer->Acquire());
            QVERIFY(taken.back());
        }
        QVERIFY(!fixture.writer->Acquire());
        QCoreApplication::processEvents();
        QCOMPARE(fixture.wakes, 0);
        std::memset(taken[0], 'a', Piece);
        fixture.writer->Submit(taken[0], Piece);
        if (handler) {
            QTRY_COMPARE(rooms.load(), 1);
            QVERIFY(!onOwnersThread);
            QCoreApplication::processEvents();
            QCOMPARE(fixture.wakes, 0);
        } else {
            QVERIFY(fixture.WaitForWake());
        }
        QCOMPARE(fixture.writer->Hashed(), Piece);
        char *again = fixture.writer->Acquire();
        QVERIFY(again == taken[0]);
        fixture.writer->Submit(again, 0);
        fixture.writer->Submit(taken[1], 0);
        fixture.writer->Submit(taken[2], 0);
        QVERIFY(fixture.FinishAt(Piece));
        QCOMPARE(fixture.writer->Digest(), Sha256(QByteArray(Piece, 'a')));
    }

    // A write that fails midway (a size limit, a full device) leaves the file at the last whole
    // buffer, with the hash at the same place; once there is room again, the download carries on
    // from there and its digest is the whole file's.
    void aFailedWriteKeepsWholeBuffersAndResumes_data()
    {
        QTest::addColumn<bool>("device");
        QTest::newRow("size limit of the process") << false;
        QTest::newRow("full device") << true;
    }

    void aFailedWriteKeepsWholeBuffersAndResumes()
    {
        QFETCH(bool, device);
        const QByteArray payload = Payload(8 * Piece, 2);
        QTemporaryDir small;
        const QByteArray mountPoint = QFile::encodeName(small.path());
        std::optional<Fixture> fixture;
        std::function<void()> makeRoom;
        std::function<void()> cleanUp = [] {};
        if (device) {
            // Room for two and a half buffers.
            if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=640k") != 0) {
                QSKIP("cannot mount a small file system here");
            }
            cleanUp = [&] {
                fixture.reset();
                ::umount(mountPoint.constData());
            };
            makeRoom = [&] { QCOMPARE(::mount("tmpfs", mountPoint.constData(), "tmpfs", MS_REMOUNT, "size=8m"), 0); };
        } else {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit previous {};
            getrlimit(RLIMIT_FSIZE, &previous);
            rlimit limit = previous;
            limit.rlim_cur = 2 * Piece + 100 * KiB;
            setrlimit(RLIMIT_FSIZE, &limit);
            makeRoom = [previous] { setrlimit(RLIMIT_FSIZE, &previous); };
            cleanUp = makeRoom;
        }
        const auto restore = qScopeGuard([&] { cleanUp(); });
        fixture.emplace(DownloadWriter::DefaultBuffers, device ? small.path() : QString());
        DownloadWriter &writer = *fixture->writer;
        writer.Begin(0);
        (void)fixture->Feed(payload);
        QTRY_COMPARE(writer.Status(), State::Failed);
        QVERIFY(writer.NoSpace());
        QVERIFY2(writer.Error().startsWith(u"cannot write %1: "_s.arg(fixture->file.Path())), qPrintable(writer.Error()));
        QCOMPARE(writer.Written(), 2 * Piece);
        QCOMPARE(fixture->file.Size(), 2 * Piece);
        QVERIFY(fixture->OnDisk() == payload.first(2 * Piece));
        QTRY_COMPARE(writer.Hashed(), 2 * Piece);
        writer.Stop();
        QCOMPARE(writer.Status(), State::Idle);

        makeRoom();
        const qint64 readBefore = DownloadWriter::Totals().readBackBytes;
        writer.Begin(writer.Written());
        QVERIFY(fixture->Feed(QByteArrayView(payload).sliced(2 * Piece)));
        QVERIFY(fixture->FinishAt(payload.size()));
        QCOMPARE(writer.Digest().toHex(), Sha256(payload).toHex());
        QVERIFY(fixture->SignatureFed(payload));
        // The hash carried on: the first bytes were not read again.
        QCOMPARE(DownloadWriter::Totals().readBackBytes - readBefore, payload.size() - 2 * Piece);
        QVERIFY(fixture->OnDisk() == payload);
    }

    // Stopped at any moment, with buffers waiting, the file holds whole buffers only, none twice
    // (all of them, unless told to drop those not yet written);
    // beginning again where it ends gives the whole file and its digest. Destroying a writer with
    // work queued stops it the same way.
    void stopAndBeginAgainLoseAndRepeatNothing()
    {
        const QByteArray payload = Payload(6 * 1024 * KiB, 3);
        Fixture fixture;
        qint64 at = 0;
        for (int round = 0; at < payload.size(); ++round) {
            fixture.writer->Begin(at);
            const qint64 start = at;
            for (int i = 0; i < DownloadWriter::DefaultBuffers && at < payload.size(); ++i) {
                char *buffer = fixture.writer->Acquire();
                if (!buffer) {
                    break;
                }
                const qint64 size = std::min(Piece - round, payload.size() - at);
                std::memcpy(buffer, payload.constData() + at, size_t(size));
                fixture.writer->Submit(buffer, size);
                at += size;
            }
            // Stopped once the first buffer is written, with the others waiting or being written:
            // either written first, or dropped.
            QTRY_VERIFY(fixture.writer->Written() > start);
            const bool drop = round % 2 == 1;
            fixture.writer->Stop(drop ? DownloadWriter::Pending::Drop : DownloadWriter::Pending::Write);
            if (!drop) {
                QCOMPARE(fixture.writer->Written(), at);
            }
            at = fixture.writer->Written();
            QCOMPARE(fixture.file.Size(), at);
            QVERIFY(fixture.OnDisk() == payload.first(at));
        }
        fixture.writer->Begin(at);
        QVERIFY(fixture.FinishAt(payload.size()));
        QCOMPARE(fixture.writer->Digest().toHex(), Sha256(payload).toHex());
        QVERIFY(fixture.SignatureFed(payload));

        fixture.writer->Begin(0);
        QString error;
        QVERIFY(fixture.file.Truncate(0, error));
        for (char *buffer = fixture.writer->Acquire(); buffer; buffer = fixture.writer->Acquire()) {
            fixture.writer->Submit(buffer, Piece);
        }
        fixture.writer.reset();
        QCOMPARE(fixture.file.Size(), DownloadWriter::DefaultBuffers * Piece);
    }

    // Stopped while the hash and the signature check are still at work, over and over: both carry
    // on from the same byte, and the file's digest and signature come out whole. (The signature
    // check is the slower of the two where the CPU has SHA instructions.)
    void stoppedWhileHashingBothHashesCarryOnTogether()
    {
        const QByteArray payload = Payload(60 * Piece + 5, 5);
        Fixture fixture;
        qint64 at = 0;
        for (int round = 0; at < payload.size(); ++round) {
            fixture.writer->Begin(at);
            const qint64 size = std::min(6 * Piece, payload.size() - at);
            QVERIFY(fixture.Feed(QByteArrayView(payload).sliced(at, size)));
            if (round % 2 == 1) {
                // Stopped the moment the hash is through, the signature check perhaps not.
                QElapsedTimer waited;
                waited.start();
                while (fixture.writer->Hashed() < at + size && waited.elapsed() < 10'000) {
                    std::this_thread::yield();
                }
            }
            fixture.writer->Stop();
            at = fixture.writer->Written();
        }
        fixture.writer->Begin(at);
        QVERIFY(fixture.FinishAt(payload.size()));
        QCOMPARE(fixture.writer->Digest().toHex(), Sha256(payload).toHex());
        QVERIFY(fixture.SignatureFed(payload));
    }

    // The digest is of what the file holds when it is complete: bytes changed by someone else,
    // while the writer runs, while it is stopped, or after its last write, are hashed as they
    // are now; the writer's own change of the file's time is not a change of its bytes.
    void changesByOthersAreHashedAsTheyAre_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("readAgain");
        QTest::newRow("none") << u"none"_s << false;
        QTest::newRow("the writer's own time change while stopped") << u"own time"_s << false;
        QTest::newRow("while stopped") << u"stopped"_s << true;
        QTest::newRow("between two writes") << u"running"_s << true;
        QTest::newRow("after the last write") << u"end"_s << true;
        QTest::newRow("cut short after the last write") << u"cut"_s << true;
    }

    void changesByOthersAreHashedAsTheyAre()
    {
        QFETCH(QString, when);
        QFETCH(bool, readAgain);
        const QByteArray payload = Payload(8 * Piece, 4);
        const qint64 half = 4 * Piece;
        Fixture fixture;
        const qint64 readBefore = DownloadWriter::Totals().readBackBytes;
        fixture.writer->Begin(0);
        QVERIFY(fixture.Feed(payload.first(half)));
        QTRY_COMPARE(fixture.writer->Hashed(), half);
        if (when == u"stopped"_s || when == u"own time"_s) {
            fixture.writer->Stop();
            if (when == u"stopped"_s) {
                Overwrite(fixture.file.Path(), 1000, "changed");
            } else {
                fixture.writer->SetModificationTime(QDateTime::fromSecsSinceEpoch(1'000'000'000, Qt::UTC));
            }
            fixture.writer->Begin(half);
        } else if (when == u"running"_s) {
            Overwrite(fixture.file.Path(), 1000, "changed");
        }
        QVERIFY(fixture.Feed(QByteArrayView(payload).sliced(half)));
        QTRY_COMPARE(fixture.writer->Hashed(), payload.size());
        if (when == u"end"_s) {
            Overwrite(fixture.file.Path(), payload.size() - 10, "changed");
        } else if (when == u"cut"_s) {
            QVERIFY(::truncate(QFile::encodeName(fixture.file.Path()).constData(), half) == 0);
        }
        QVERIFY(fixture.FinishAt(payload.size()));
        const QByteArray onDisk = fixture.OnDisk();
        QCOMPARE(fixture.writer->Verified(), onDisk.size());
        QCOMPARE(fixture.writer->Digest().toHex(), Sha256(onDisk).toHex());
        QVERIFY(fixture.SignatureFed(onDisk));
        QCOMPARE(onDisk == payload, when == u"none"_s || when == u"own time"_s);
        const qint64 read = DownloadWriter::Totals().readBackBytes - readBefore;
        QVERIFY2(readAgain ? read > payload.size() : read == payload.size(), qPrintable(QString::number(read)));
    }
};

KORVANE_TEST_MAIN(TestDownloadWriter)
#include "tst_downloadwriter.moc"
