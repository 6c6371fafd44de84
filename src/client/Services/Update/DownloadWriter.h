#pragma once

#include "Sha256.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Korvane::Client::Services::Update {

class PartialFile;
class SignatureCheck;

// Writes a download's bytes into its partial file and hashes them, each on a thread of its own, so
// that the thread that receives them only moves them from the network into a buffer
// and the rate is the slowest of the three, not their sum.
//
// The receiving side takes a free buffer (Acquire), fills it and hands it over (Submit). There are
// a few buffers only: when all are taken, Acquire answers null and the receiving side stops reading
// until it hears of room again, so a slow disk or a slow hash holds the network back instead of
// filling memory. The writing thread writes the buffers in order at the end of the file and reads
// each back into its buffer (from the page cache, mostly), which goes on to the hashing thread: the
// SHA-256 and the signature check (on a thread of its own, beside it) are fed what the file holds,
// as with a check after the last byte, without a second pass when the last byte comes and without
// the read on the hash's own thread.
// When the hash is far behind the file (it starts over, or carries on from an earlier run's bytes)
// it reads the file itself, and the buffers come free as soon as they are written.
//
// The file's change time is read around every write. A change that is not the writer's (a program
// that ignores the lock, a hand while paused) makes the hash start over from the first byte, once
// the file is complete (Finish) or when the writer begins again (Begin). A write that fails leaves
// the file at the end of the last whole buffer written (a torn tail is cut off), so the file holds
// exactly Written() bytes, and the failure reaches the receiving side through `wake`.
//
// Its functions are called from one thread at a time (the owner's, or the one it hands the
// receiving to); `wake` runs on the thread that made the writer, queued, after a failure and once
// Finish is done, and when half the buffers are free again after Acquire found none (unless a room
// handler is set: see SetRoomHandler).
class DownloadWriter
{
public:
    static constexpr int DefaultBuffers = 8;
    static constexpr qint64 BufferBytes = 256 * 1024;

    enum class State { Idle, Running, Failed, Finished };

    // Time spent by each stage since the process started, for the download benchmark.
    struct StageTotals
    {
        qint64 writtenBytes = 0;
        qint64 writeNanoseconds = 0;
        qint64 readBackBytes = 0;
        qint64 readNanoseconds = 0;
        qint64 hashedBytes = 0;
        qint64 hashNanoseconds = 0;
        qint64 signedBytes = 0;
        qint64 signNanoseconds = 0;
    };
    [[nodiscard]] static StageTotals Totals();

    // `file` is open while the writer runs and outlives it; `signatureCheck`, when given, is fed
    // the same bytes as the hash, and is the writer's while it runs.
    DownloadWriter(PartialFile &file, SignatureCheck *signatureCheck, std::function<void()> wake,
        int buffers = DefaultBuffers);
    // Stops, as Stop() does.
    ~DownloadWriter();
    DownloadWriter(const DownloadWriter &) = delete;
    DownloadWriter &operator=(const DownloadWriter &) = delete;

    // Starts the threads; the next byte submitted goes at `offset`, which must be the file's size.
    // The hash carries on from what it had when the writer stopped, when the file is as the writer
    // left it; otherwise it starts over, reading the file's first `offset` bytes again.
    void Begin(qint64 offset);
    // Where room is told, instead of through `wake`: `room` runs on the writer's own threads, with
    // its lock held, so it may only post (to the thread that receives); empty goes back to `wake`.
    void SetRoomHandler(std::function<void()> room);
    // A free buffer of BufferBytes, or null when every one is taken (then room is told once half
    // of them are free, or all that the receiving side does not hold).
    [[nodiscard]] char *Acquire();
    // Hands a buffer from Acquire over with the `size` bytes it was filled with (0 gives it back).
    void Submit(char *buffer, qint64 size);
    // Once every byte up to `size` is written, hashes the file up to there and checks that it has
    // not changed; State() becomes Finished, then Digest() is the SHA-256 of the file's bytes and
    // the signature check has been fed them.
    void Finish(qint64 size);
    enum class Pending { Write, Drop };
    // Stops both threads: the writing one once it has written the buffers handed over (or, told
    // to drop them, the one it is writing), the hashing one after the piece it is hashing; the
    // hash keeps its place. Written() then says what the file holds. Also clears a failure. Blocks
    // for the writes (at most every buffer's), one piece of hashing, and the signature check of
    // what was hashed (at most every buffer's).
    void Stop(Pending pending = Pending::Write);
    // Sets the file's modification time while stopped, as a change of the writer's own (any other
    // since its last write still counts as another's).
    void SetModificationTime(const QDateTime &time);

    [[nodiscard]] State Status() const;
    [[nodiscard]] bool IsRunning() const { return m_running; }
    // Bytes the file holds; exact once stopped.
    [[nodiscard]] qint64 Written() const { return m_written.load(std::memory_order_acquire); }
    // Bytes hashed, from the first; exact once stopped.
    [[nodiscard]] qint64 Hashed() const;
    // After a failure: why, and whether the device or a size limit was full.
    [[nodiscard]] QString Error() const;
    [[nodiscard]] bool NoSpace() const;
    // Once Finished: the SHA-256 of the file's first Verified() bytes, which is Finish's size
    // unless the file turned out shorter.
    [[nodiscard]] QByteArray Digest() const;
    [[nodiscard]] qint64 Verified() const;

private:
    // The file's change time; seconds -1 when unknown, which never matches.
    using ChangeStamp = std::pair<qint64, qint64>;
    static constexpr ChangeStamp UnknownChange { -1, 0 };
    struct Chunk
    {
        char *data;
        qint64 size;
    };
    // A buffer read back from the file at `offset`, for the hash.
    struct ReadBack
    {
        char *data;
        qint64 offset;
        qint64 size;
    };
    // Bytes the hash has had, for the signature check; `buffer`, when not null, is free after.
    struct SignPiece
    {
        const char *data;
        qint64 size;
        char *buffer;
    };

    [[nodiscard]] ChangeStamp ReadChangeStamp() const;
    void WriteLoop();
    void HashLoop();
    void SignLoop();
    // Whether the signature check has had every byte the hash has (always, without one).
    [[nodiscard]] bool SignedAllLocked() const;
    void FailLocked(const QString &error, bool noSpace);
    void PostWake();
    void ReleaseLocked(char *buffer);

    PartialFile &m_file;
    SignatureCheck *m_signatureCheck;
    std::function<void()> m_wake;
    std::function<void()> m_room;
    // Lives on the owner's thread: `wake` is queued to it, and dropped with it.
    QObject m_wakeContext;
    std::atomic<bool> m_wakePosted = false;

    std::vector<std::unique_ptr<char[]>> m_buffers;
    std::vector<char *> m_free;
    // Where the hash reads the file itself; the signature check may still be at it when the hash
    // stops, so it lives as long as the writer.
    std::unique_ptr<char[]> m_readBuffer;
    int m_bufferCount;

    mutable std::mutex m_mutex;
    std::condition_variable m_writeWait;
    std::condition_variable m_hashWait;
    std::condition_variable m_signWait;
    std::deque<Chunk> m_queue;
    std::deque<ReadBack> m_hashQueue;
    std::deque<SignPiece> m_signQueue;
    bool m_signing = false;
    // Told once the hash has stopped: the signature check takes what it was given, then stops.
    bool m_signStopping = false;
    // Buffers the receiving side took and has not handed over.
    int m_held = 0;
    bool m_stopping = false;
    bool m_dropPending = false;
    // The writing thread is writing a buffer it took from the queue.
    bool m_writing = false;
    bool m_starved = false;
    State m_state = State::Idle;
    QString m_error;
    bool m_noSpace = false;
    qint64 m_finishAt = -1;
    // The file's change time after the writer's last change of it; while it stays, the hash
    // carries on from m_hashed.
    ChangeStamp m_ownChange = UnknownChange;
    bool m_changedByOthers = false;
    std::atomic<qint64> m_written = 0;
    qint64 m_hashed = 0;
    // How far the hash has its bytes: hashed, being read by it, or read back for it. A buffer
    // written right there is read back for it; one further on is left for it to read.
    qint64 m_hashReach = 0;
    Sha256 m_hash;
    QByteArray m_digest;
    qint64 m_verified = 0;

    bool m_running = false;
    std::thread m_writer;
    std::thread m_hasher;
    std::thread m_signer;
#ifdef Q_OS_WIN
    // The C runtime's file position is shared by the two threads' reads and writes.
    std::mutex m_fileMutex;
#endif
};

} // namespace Korvane::Client::Services::Update
