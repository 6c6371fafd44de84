/*
 * Runs a write thread, a hash thread and, with a signature check, a sign thread for each Begin.
 * WriteLoop appends queued buffers to the partial file and, when the hash is right behind, reads
 * each one back into the same buffer. HashLoop feeds SHA-256 in file order from those read-back
 * buffers or from the file itself, and hands the same bytes to SignLoop. Every queue, count and
 * state is guarded by m_mutex and three condition variables. Buffers move from the free list to
 * the caller, to the write queue, then to the hash and sign queues and back. Change stamps taken
 * around each write reveal changes made by others and force a hash from byte 0. The owner hears of
 * results only through PostWake's queued call.
 */
#include "DownloadWriter.h"

#include "PartialFile.h"
#include "SignatureCheck.h"

#include <QDir>

#include <chrono>
#include <optional>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// These are process-wide totals over every writer, read by Totals. They are atomic because the
// write, hash and sign threads all add to them.
std::atomic<qint64> g_writtenBytes = 0;
std::atomic<qint64> g_writeNanoseconds = 0;
std::atomic<qint64> g_readBackBytes = 0;
std::atomic<qint64> g_readNanoseconds = 0;
std::atomic<qint64> g_hashedBytes = 0;
std::atomic<qint64> g_signedBytes = 0;
std::atomic<qint64> g_signNanoseconds = 0;
std::atomic<qint64> g_hashNanoseconds = 0;

// A steady clock, so measured durations do not jump when the wall clock is set.
qint64 Nanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

DownloadWriter::StageTotals DownloadWriter::Totals()
{
    return { .writtenBytes = g_writtenBytes,
        .writeNanoseconds = g_writeNanoseconds,
        .readBackBytes = g_readBackBytes,
        .readNanoseconds = g_readNanoseconds,
        .hashedBytes = g_hashedBytes,
        .hashNanoseconds = g_hashNanoseconds,
        .signedBytes = g_signedBytes,
        .signNanoseconds = g_signNanoseconds };
}

DownloadWriter::DownloadWriter(
    PartialFile &file, SignatureCheck *signatureCheck, std::function<void()> wake, int buffers)
    : m_file(file)
    , m_signatureCheck(signatureCheck)
    , m_wake(std::move(wake))
    , m_bufferCount(std::max(1, buffers))
{
}

DownloadWriter::~DownloadWriter()
{
    // Joins the threads before the file reference and the buffers go away.
    Stop();
}

DownloadWriter::ChangeStamp DownloadWriter::ReadChangeStamp() const
{
    return m_file.ChangeTime();
}

void DownloadWriter::Begin(qint64 offset)
{
    // A second Begin first joins the threads of the previous one.
    Stop();
    // Buffers are allocated on the first Begin and reused afterwards. Their contents start
    // uninitialised.
    if (m_buffers.empty()) {
        for (int i = 0; i < m_bufferCount; ++i) {
            m_buffers.push_back(std::make_unique_for_overwrite<char[]>(size_t(BufferBytes)));
        }
        m_readBuffer = std::make_unique_for_overwrite<char[]>(size_t(BufferBytes));
    }
    m_free.clear();
    for (const auto &buffer : m_buffers) {
        m_free.push_back(buffer.get());
    }
    const ChangeStamp now = ReadChangeStamp();
    // The hash continues only when the stamp is known (non-negative first part), matches the
    // writer's last own change, no foreign change was seen, and the hash does not reach past
    // `offset`. A file cut to 4 MiB after 6 MiB were hashed therefore starts over.
    if (m_ownChange.first < 0 || m_ownChange != now || m_changedByOthers || m_hashed > offset) {
        // Not as the writer left it, or never the writer's: hashed again from the first byte.
        m_hash.Reset();
        if (m_signatureCheck) {
            m_signatureCheck->Reset();
        }
        m_hashed = 0;
        m_changedByOthers = false;
    }
    // Read-back restarts where the hash stands, so the next chunk at that offset is read back.
    m_hashReach = m_hashed;
    m_held = 0;
    m_ownChange = now;
    // A release store, paired with the acquire loads in HashLoop, so the hash never reads past
    // bytes that are fully written.
    m_written.store(offset, std::memory_order_release);
    m_state = State::Running;
    m_error.clear();
    m_noSpace = false;
    m_finishAt = -1;
    m_stopping = false;
    m_starved = false;
    m_digest.clear();
    m_verified = 0;
    m_running = true;
    // Threads start only after every field is set, so each begins from a consistent state.
    m_writer = std::thread([this] { WriteLoop(); });
    m_hasher = std::thread([this] { HashLoop(); });
    if (m_signatureCheck) {
        m_signer = std::thread([this] { SignLoop(); });
    }
}

void DownloadWriter::SetRoomHandler(std::function<void()> room)
{
    const std::lock_guard lock(m_mutex);
    m_room = std::move(room);
}

char *DownloadWriter::Acquire()
{
    const std::lock_guard lock(m_mutex);
    if (m_free.empty() || m_state != State::Running) {
        // Starvation is noted only while running, so ReleaseLocked reports room once, and only to
        // a caller that found none.
        m_starved = m_state == State::Running;
        return nullptr;
    }
    char *buffer = m_free.back();
    m_free.pop_back();
    ++m_held;
    return buffer;
}

void DownloadWriter::Submit(char *buffer, qint64 size)
{
    if (!buffer) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    // m_held never drops below zero.
    m_held = std::max(0, m_held - 1);
    // When there is nothing to write or no running writer, the buffer goes straight back to the
    // free list. Sizes above BufferBytes are clipped below.
    if (size <= 0 || m_state != State::Running || !m_running) {
        ReleaseLocked(buffer);
        return;
    }
    m_queue.push_back({ buffer, std::min(size, BufferBytes) });
    m_writeWait.notify_one();
}

void DownloadWriter::Finish(qint64 size)
{
    const std::lock_guard lock(m_mutex);
    // Only records the target. HashLoop decides when every byte up to it is hashed.
    m_finishAt = size;
    m_hashWait.notify_one();
}

void DownloadWriter::Stop(Pending pending)
{
    if (!m_running) {
        return;
    }
    {
        const std::lock_guard lock(m_mutex);
        // With Drop the write thread quits at once. Otherwise it writes what is queued while the
        // state is Running.
        m_stopping = true;
        m_dropPending = pending == Pending::Drop;
    }
    m_writeWait.notify_all();
    m_hashWait.notify_all();
    m_writer.join();
    m_hasher.join();
    // The signer is stopped only after the hasher has joined, so no new pieces can arrive.
    // SignLoop leaves only once its queue is empty.
    if (m_signer.joinable()) {
        // The signature check takes what the hash has had, so the two carry on from one place.
        {
            const std::lock_guard lock(m_mutex);
            m_signStopping = true;
        }
        m_signWait.notify_all();
        m_signer.join();
    }
    const std::lock_guard lock(m_mutex);
    m_signStopping = false;
    // Unwritten and unhashed buffers return to the free list for the next Begin.
    for (const Chunk &chunk : m_queue) {
        m_free.push_back(chunk.data);
    }
    m_queue.clear();
    // What was read back for the hash and not hashed yet is read from the file next time.
    for (const ReadBack &piece : m_hashQueue) {
        m_free.push_back(piece.data);
    }
    m_hashQueue.clear();
    // The next read-back starts from what was actually hashed.
    m_hashReach = m_hashed;
    m_stopping = false;
    m_starved = false;
    m_finishAt = -1;
    // Finished survives Stop so the owner can still read Digest and Verified. Failed and Running
    // become Idle.
    if (m_state != State::Finished) {
        m_state = State::Idle;
    }
    m_running = false;
}

void DownloadWriter::SetModificationTime(const QDateTime &time)
{
    Q_ASSERT(!m_running);
    // A foreign change since the writer's last own change is remembered before the stamp is
    // replaced by the one after this time change.
    if (ReadChangeStamp() != m_ownChange) {
        m_changedByOthers = true;
    }
    m_file.SetModificationTime(time);
    m_ownChange = ReadChangeStamp();
}

DownloadWriter::State DownloadWriter::Status() const
{
    const std::lock_guard lock(m_mutex);
    return m_state;
}

qint64 DownloadWriter::Hashed() const
{
    const std::lock_guard lock(m_mutex);
    return m_hashed;
}

QString DownloadWriter::Error() const
{
    const std::lock_guard lock(m_mutex);
    return m_error;
}

bool DownloadWriter::NoSpace() const
{
    const std::lock_guard lock(m_mutex);
    return m_noSpace;
}

QByteArray DownloadWriter::Digest() const
{
    const std::lock_guard lock(m_mutex);
    return m_digest;
}

qint64 DownloadWriter::Verified() const
{
    const std::lock_guard lock(m_mutex);
    return m_verified;
}

void DownloadWriter::WriteLoop()
{
    for (;;) {
        Chunk chunk {};
        {
            std::unique_lock lock(m_mutex);
            m_writeWait.wait(lock, [this] { return m_stopping || (!m_queue.empty() && m_state == State::Running); });
            // On stop, it exits when told to drop, when nothing is queued, or when the state is no
            // longer Running. Otherwise it keeps writing the queue first.
            if (m_stopping && (m_dropPending || m_queue.empty() || m_state != State::Running)) {
                return;
            }
            chunk = m_queue.front();
            m_queue.pop_front();
            m_writing = true;
        }
        // Relaxed is enough: while the thread runs, only this thread stores m_written.
        const qint64 offset = m_written.load(std::memory_order_relaxed);
        const qint64 start = Nanoseconds();
        // When the stamp before a write differs from the one recorded after the previous own
        // write, someone else changed the file in between.
        const ChangeStamp before = ReadChangeStamp();
        QString error;
        bool noSpace = false;
        bool written = false;
        {
#ifdef Q_OS_WIN
            // On Windows, file access by the write and hash threads is serialised.
            const std::lock_guard fileLock(m_fileMutex);
#endif
            written = m_file.Write(chunk.data, chunk.size, error, &noSpace);
            if (!written) {
                // What part of the buffer went in goes again: the file ends at the last whole buffer.
                QString ignored;
                (void)m_file.Truncate(offset, ignored);
            }
        }
        const ChangeStamp after = ReadChangeStamp();
        g_writeNanoseconds += Nanoseconds() - start;

        bool readBack = false;
        {
            const std::lock_guard lock(m_mutex);
            if (before != m_ownChange) {
                m_changedByOthers = true;
            }
            m_ownChange = after;
            // A failed write frees the buffer, records the error and wakes the hasher so it can
            // hash the bytes already written.
            if (!written) {
                m_writing = false;
                ReleaseLocked(chunk.data);
                FailLocked(error, noSpace);
                m_hashWait.notify_one();
                return;
            }
            g_writtenBytes += chunk.size;
            // Read back for the hash when it is right behind; further on, it reads the file itself.
            readBack = offset <= m_hashReach && !m_stopping;
            if (!readBack) {
                m_writing = false;
                ReleaseLocked(chunk.data);
                // m_written advances only after the write completes, so the hash never reads
                // unwritten bytes.
                m_written.store(offset + chunk.size, std::memory_order_release);
                m_hashWait.notify_one();
                continue;
            }
        }
        const qint64 readStart = Nanoseconds();
        qint64 read = 0;
        {
#ifdef Q_OS_WIN
            const std::lock_guard fileLock(m_fileMutex);
#endif
            // The read-back happens outside m_mutex, so the other threads keep working meanwhile.
            read = m_file.ReadAt(offset, chunk.data, chunk.size);
        }
        g_readNanoseconds += Nanoseconds() - readStart;

        const std::lock_guard lock(m_mutex);
        m_writing = false;
        // A short read-back frees the buffer, and the hash reads those bytes from the file
        // instead.
        if (read == chunk.size) {
            g_readBackBytes += read;
            m_hashQueue.push_back({ chunk.data, offset, chunk.size });
            m_hashReach = std::max(m_hashReach, offset + chunk.size);
        } else {
            // The hash reads these bytes from the file, and says so if it cannot.
            ReleaseLocked(chunk.data);
        }
        m_written.store(offset + chunk.size, std::memory_order_release);
        m_hashWait.notify_one();
    }
}

void DownloadWriter::HashLoop()
{
    char *const buffer = m_readBuffer.get();
    bool checkedAgain = false;
    bool readFailed = false;
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Every byte handed over is written and hashed (fewer than Finish's size when the file
        // was cut behind the writer's back).
        const auto finishing = [this] {
            // For Finish at 10 MiB over a file only 9 MiB long, 9 MiB hashed is enough.
            return m_finishAt >= 0 && m_queue.empty() && !m_writing && SignedAllLocked()
                && m_hashed >= std::min(m_finishAt, m_written.load(std::memory_order_acquire));
        };
        // After a failed write the bytes written are still hashed, so the hash is at the file's end.
        m_hashWait.wait(lock, [&] {
            // Wakes on stop, on written bytes not yet hashed, or when a running writer is
            // finishing.
            return m_stopping
                || (!readFailed && m_state != State::Finished && m_hashed < m_written.load(std::memory_order_acquire))
                || (m_state == State::Running && finishing());
        });
        if (m_stopping) {
            return;
        }
        // Bytes beyond Finish's size are never hashed.
        const qint64 end = m_finishAt >= 0 ? std::min(m_finishAt, m_written.load()) : m_written.load();
        // Buffers read back for bytes the hash has no use for go back.
        while (!m_hashQueue.empty()
            && (m_hashQueue.front().offset + m_hashQueue.front().size <= m_hashed || m_hashQueue.front().offset >= end)) {
            ReleaseLocked(m_hashQueue.front().data);
            m_hashQueue.pop_front();
        }
        if (m_hashed < end) {
            const qint64 at = m_hashed;
            // The next bytes, from the buffer they were read back into, or else from the file up to
            // the first such buffer.
            std::optional<ReadBack> piece;
            qint64 read = 0;
            const char *data = buffer;
            // The front piece covers `at`, so bytes are hashed straight from it, up to the piece's
            // end or the overall end, without holding the lock.
            if (!m_hashQueue.empty() && m_hashQueue.front().offset <= at) {
                piece = m_hashQueue.front();
                m_hashQueue.pop_front();
                data = piece->data + (at - piece->offset);
                read = std::min(piece->offset + piece->size, end) - at;
                lock.unlock();
            } else if (!SignedAllLocked()) {
                // The hash's own buffer is read into next: once the signature check is done with it.
                m_hashWait.wait(lock, [this] { return m_stopping || SignedAllLocked(); });
                continue;
            } else {
                // Reads at most one buffer, stopping at the next read-back piece. m_hashReach is
                // raised before unlocking, so a chunk written within this read's reach is read
                // back rather than read from the file a second time.
                const qint64 upTo = m_hashQueue.empty() ? end : std::min(end, m_hashQueue.front().offset);
                const qint64 wanted = std::min(BufferBytes, upTo - at);
                m_hashReach = std::max(m_hashReach, at + wanted);
                lock.unlock();
                const qint64 start = Nanoseconds();
                {
#ifdef Q_OS_WIN
                    const std::lock_guard fileLock(m_fileMutex);
#endif
                    read = m_file.ReadAt(at, buffer, wanted);
                }
                g_readNanoseconds += Nanoseconds() - start;
                g_readBackBytes += std::max<qint64>(read, 0);
            }
            const qint64 hashStart = Nanoseconds();
            // A failed or empty read hashes nothing.
            if (read > 0) {
                m_hash.AddData(QByteArrayView(data, read));
                g_hashedBytes += read;
            }
            g_hashNanoseconds += Nanoseconds() - hashStart;
            lock.lock();
            // The signer frees a read-back piece when done. The hash's own buffer goes with a null
            // buffer, and the hash waits for the signer to go idle before reusing it.
            if (read > 0 && m_signatureCheck) {
                // The same bytes to the signature check, which gives the buffer back.
                m_signQueue.push_back({ data, read, piece ? piece->data : nullptr });
                m_signWait.notify_one();
            } else if (piece) {
                ReleaseLocked(piece->data);
            }
            // Nothing could be read. The hash waits until the signer has all the bytes, then
            // either finishes short while a Finish is pending, or fails.
            if (read <= 0) {
                m_hashWait.wait(lock, [this] { return m_stopping || SignedAllLocked(); });
                if (m_stopping) {
                    return;
                }
                if (m_finishAt >= 0 && m_state == State::Running) {
                    // Shorter than written: changed by another; the owner sees it in Verified().
                    m_verified = m_hashed;
                    m_digest = m_hash.Result();
                    m_hashed = 0;
                    m_hashReach = 0;
                    m_ownChange = UnknownChange;
                    m_state = State::Finished;
                    PostWake();
                    return;
                }
                // Keeps the wait from retrying the read. Only a stop or finishing wakes the hash
                // after this.
                readFailed = true;
                FailLocked(read < 0 ? u"cannot read %1"_s.arg(QDir::toNativeSeparators(m_file.Path()))
                                    : u"the partial file changed on the disk while it was downloaded"_s,
                    false);
                continue;
            }
            // Bytes hashed advance only after the data has been added, so Hashed() never counts
            // bytes not yet in the hash.
            m_hashed = at + read;
            continue;
        }
        // Everything written is hashed, but no finish is due yet, so the hash waits again.
        if (m_state != State::Running || !finishing()) {
            continue;
        }
        // Every byte written and hashed. Unless the file is still as the writer left it, the hash
        // is of bytes another may have changed since: once more from the first byte.
        const ChangeStamp now = ReadChangeStamp();
        // checkedAgain allows one fresh pass only, so a file that keeps changing cannot keep the
        // hash running for ever. The second pass's result stands.
        if (!checkedAgain && (m_changedByOthers || now != m_ownChange || now.first < 0)) {
            checkedAgain = true;
            m_changedByOthers = false;
            m_ownChange = now;
            m_hash.Reset();
            if (m_signatureCheck) {
                m_signatureCheck->Reset();
            }
            m_hashed = 0;
            m_hashReach = 0;
            continue;
        }
        // Stored under m_mutex, where Digest() and Verified() read it.
        m_verified = m_hashed;
        m_digest = m_hash.Result();
        // The hash starts over should the writer begin again.
        m_hashed = 0;
        m_hashReach = 0;
        m_ownChange = UnknownChange;
        // The state is no longer Running, so the write thread takes no more chunks.
        m_state = State::Finished;
        PostWake();
        return;
    }
}

void DownloadWriter::SignLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Returns only when the queue is empty, so every piece queued before the stop is fed.
        m_signWait.wait(lock, [this] { return !m_signQueue.empty() || m_signStopping; });
        if (m_signQueue.empty()) {
            return;
        }
        const SignPiece piece = m_signQueue.front();
        m_signQueue.pop_front();
        // Marks work in progress while unlocked, so SignedAllLocked stays false until this piece
        // is done.
        m_signing = true;
        lock.unlock();
        const qint64 start = Nanoseconds();
        m_signatureCheck->AddData(QByteArrayView(piece.data, piece.size));
        g_signNanoseconds += Nanoseconds() - start;
        g_signedBytes += piece.size;
        lock.lock();
        m_signing = false;
        if (piece.buffer) {
            ReleaseLocked(piece.buffer);
        }
        // The hash may be waiting for the signer to go idle before reusing its buffer or
        // finishing.
        m_hashWait.notify_one();
    }
}

bool DownloadWriter::SignedAllLocked() const
{
    return m_signQueue.empty() && !m_signing;
}

void DownloadWriter::FailLocked(const QString &error, bool noSpace)
{
    // Only the first failure of a running writer is kept. Later ones, or those after Finished, are
    // ignored.
    if (m_state != State::Running) {
        return;
    }
    m_state = State::Failed;
    m_error = error;
    m_noSpace = noSpace;
    PostWake();
}

void DownloadWriter::ReleaseLocked(char *buffer)
{
    m_free.push_back(buffer);
    // The receiving side is told of room once there is room for a good run of reading (half the
    // buffers), or once everything it does not hold is free.
    const int free = int(m_free.size());
    // It reports once half the buffers are free, or once every buffer the caller does not hold is
    // free. With 8 buffers that means 4 free, or free plus held reaching 8. With 1 buffer, 1 free
    // is enough.
    if (!m_starved || (free < std::max(1, m_bufferCount / 2) && free + m_held < m_bufferCount)) {
        return;
    }
    m_starved = false;
    // m_room runs here under m_mutex, on whichever thread freed the buffer. Without it, the owner
    // gets a Running wake instead.
    if (m_room) {
        m_room();
    } else {
        PostWake();
    }
}

void DownloadWriter::PostWake()
{
    // At most one wake is queued at a time. The flag is cleared just before m_wake runs, so a
    // later PostWake queues a new one.
    if (m_wakePosted.exchange(true)) {
        return;
    }
    // A queued call, so m_wake runs later on the thread of m_wakeContext, never on a worker
    // thread.
    QMetaObject::invokeMethod(
        &m_wakeContext,
        [this] {
            m_wakePosted = false;
            if (m_wake) {
                m_wake();
            }
        },
        Qt::QueuedConnection);
}

} // namespace Korvane::Client::Services::Update
