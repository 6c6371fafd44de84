/*
 * Joins a PartialFile to a DownloadWriter for the owner's thread. Acquire starts the writer lazily
 * at the file's current size, Append hands buffers to it, and Digest asks it to finish at a size.
 * The writer's wakes arrive in OnWriterWake, which turns the writer's state into the room or
 * failure handlers or the digest callback. Suspend, Close, Remove and Publish clear m_digesting
 * before stopping the writer, so a wake already queued cannot deliver `done` afterwards.
 */
#include "DownloadFile.h"

#include "SignatureCheck.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

DownloadFile::DownloadFile(QString directory, QString fileName, SignatureCheck *signatureCheck)
    : m_file(std::move(directory), std::move(fileName))
    , m_signatureCheck(signatureCheck)
    , m_writer(m_file, signatureCheck, [this] { OnWriterWake(); })
{
}

DownloadFile::~DownloadFile() = default;

bool DownloadFile::Open(QString &error)
{
    return m_file.Open(error);
}

qint64 DownloadFile::Size() const
{
    // While writing, this counts bytes submitted but maybe not yet on disk. A file that held 4096
    // bytes at the start plus two appends of 1000 gives 6096.
    return m_writer.IsRunning() ? m_writeStart + m_appended : m_file.Size();
}

QDateTime DownloadFile::ModificationTime() const
{
    return m_file.ModificationTime();
}

bool DownloadFile::Truncate(qint64 size, QString &error)
{
    // Drop keeps queued buffers from being written after the cut.
    m_writer.Stop(DownloadWriter::Pending::Drop);
    return m_file.Truncate(size, error);
}

void DownloadFile::SetWriteHandlers(std::function<void()> room, std::function<void(const QString &)> failed)
{
    m_room = std::move(room);
    m_writeFailed = std::move(failed);
}

void DownloadFile::StartWriter()
{
    if (!m_writer.IsRunning()) {
        // The writer continues from what the file holds now, and the count of appended bytes
        // starts again from zero.
        m_writeStart = m_file.Size();
        m_appended = 0;
        m_writer.Begin(m_writeStart);
    }
}

char *DownloadFile::Acquire()
{
    // A closed file gets no buffer, so nothing is queued for it.
    if (!m_file.IsOpen()) {
        return nullptr;
    }
    StartWriter();
    return m_writer.Acquire();
}

void DownloadFile::Append(char *buffer, qint64 size)
{
    m_writer.Submit(buffer, size);
    // Negative sizes count as zero, matching Submit, which writes nothing for them.
    m_appended += std::max<qint64>(size, 0);
}

bool DownloadFile::Settle()
{
    if (!m_writer.IsRunning()) {
        return false;
    }
    // Stop without Drop lets the write thread finish the queued buffers first, so Size()
    // afterwards reflects the disk.
    m_writer.Stop();
    return true;
}

void DownloadFile::Digest(qint64 size, QByteArray signature, Digested done)
{
    m_signature = std::move(signature);
    m_digested = std::move(done);
    m_digestSize = size;
    m_digesting = true;
    // Starts the writer even when nothing was appended (a file complete from an earlier run), so
    // the hash thread can read it.
    StartWriter();
    m_writer.Finish(size);
}

void DownloadFile::OnWriterWake()
{
    switch (m_writer.Status()) {
    case DownloadWriter::State::Failed: {
        // The exchange clears the flag, so `done` comes at most once for a request.
        if (std::exchange(m_digesting, false)) {
            // The last buffers' write (a full device), or the read back of the bytes written.
            const QString error = m_writer.Error();
            // Stopped before the callback, which may close or remove the file.
            m_writer.Stop();
            m_digested(std::nullopt, error);
        } else if (m_writeFailed) {
            m_writeFailed(m_writer.Error());
        }
        return;
    }
    case DownloadWriter::State::Finished: {
        if (!std::exchange(m_digesting, false)) {
            return;
        }
        // What was checked is what the file holds, read back from the disk as it was written,
        // and read whole again when its change time says another changed it (by hand while
        // paused, by a program that ignores the lock).
        m_writer.Stop();
        // A file cut or grown behind the download's back has no size to speak of.
        const qint64 verified = m_writer.Verified();
        // The size is -1 unless both the hashed count and the file's size equal the request. A 10
        // MiB request over a file cut to 9 MiB verifies 9 MiB and gives -1.
        FileDigest digest { .size = verified == m_digestSize && m_file.Size() == m_digestSize ? verified : -1,
            .sha256 = m_writer.Digest(),
            .signatureValid = true };
        if (m_signatureCheck) {
            // Checked after Stop has joined the signer thread, so the check has been fed every
            // hashed byte.
            digest.signatureValid = m_signatureCheck->Verify(m_signature);
        }
        m_digested(digest, {});
        return;
    }
    case DownloadWriter::State::Running:
        // A Running wake comes from ReleaseLocked when no room poster is set: buffers are free
        // again.
        if (m_room) {
            m_room();
        }
        return;
    case DownloadWriter::State::Idle:
        return;
    }
}

void DownloadFile::Suspend(const QDateTime &time)
{
    m_digesting = false;
    m_writer.Stop();
    if (m_file.IsOpen() && time.isValid()) {
        // SetModificationTime requires a stopped writer, hence the Stop above.
        m_writer.SetModificationTime(time);
    }
}

void DownloadFile::Close()
{
    m_digesting = false;
    m_writer.Stop();
    m_file.Close();
}

void DownloadFile::Remove()
{
    m_digesting = false;
    // Queued bytes are dropped rather than written into a file about to be deleted.
    m_writer.Stop(DownloadWriter::Pending::Drop);
    m_file.Remove();
}

bool DownloadFile::Publish(QString &target, QString &error)
{
    m_digesting = false;
    m_writer.Stop();
    return m_file.Publish(target, error);
}

} // namespace Korvane::Client::Services::Update
