#pragma once

#include "DownloadWriter.h"
#include "FileDigest.h"
#include "PartialFile.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace Korvane::Client::Services::Update {

// What a failed download does with the bytes it wrote: keeps them for a later run, or deletes
// them (they are wrong, or hold space a full device needs).
enum class PartialBytes { Keep, Delete };

// The file a download writes, and the one place that writes and hashes its bytes: what arrives
// is appended to the partial file (see PartialFile: the program's own, locked while open) by a
// DownloadWriter, which writes on a thread of its own and hashes on another, reading back what
// the file holds as it grows; once every byte is there, Digest gives what the file's bytes came
// to. The rest of the download only tells it what to do. Lives on the window's thread; `done`
// and the handlers are called there, always later. Its write side (Acquire, Append, Truncate) may
// be used from another thread (the transfer's) while this one leaves the file alone.
class DownloadFile
{
public:
    // The digest; or null, with why in `error`, when the file could not be written or read.
    using Digested = std::function<void(const std::optional<FileDigest> &digest, const QString &error)>;

    // `signatureCheck`, when given, is fed the same bytes as the SHA-256.
    DownloadFile(QString directory, QString fileName, SignatureCheck *signatureCheck);
    ~DownloadFile();
    DownloadFile(const DownloadFile &) = delete;
    DownloadFile &operator=(const DownloadFile &) = delete;

    [[nodiscard]] QString Path() const { return m_file.Path(); }
    [[nodiscard]] bool IsOpen() const { return m_file.IsOpen(); }

    // Opens the partial file, creating it when there is none; the bytes in it stay (Size()).
    // False, with a message a user understands in `error`, when it is not this program's to
    // write or cannot be opened.
    [[nodiscard]] bool Open(QString &error);
    // The bytes in the open file: those it held when opened and those appended since; -1 when
    // it is not open.
    [[nodiscard]] qint64 Size() const;
    [[nodiscard]] QDateTime ModificationTime() const;

    // Cuts the open file to `size` bytes (what waits to be written goes); the next ones are
    // appended there.
    [[nodiscard]] bool Truncate(qint64 size, QString &error);

    // What the writer tells the one who appends: a buffer is free again after Acquire found none;
    // a write failed, and why (the file then ends at the last whole piece written, Size()).
    void SetWriteHandlers(std::function<void()> room, std::function<void(const QString &error)> failed);
    // Tells of room straight from the writer's threads instead: `post` runs there, with the
    // writer's lock held, and may only post to the thread that appends; empty goes back to `room`.
    void SetRoomPoster(std::function<void()> post) { m_writer.SetRoomHandler(std::move(post)); }
    // A buffer of DownloadWriter::BufferBytes for received bytes, or null when every one waits
    // to be written (then `room` comes).
    [[nodiscard]] char *Acquire();
    // Appends the `size` bytes received into a buffer from Acquire.
    void Append(char *buffer, qint64 size);
    // Waits for what was appended to be written; the writer stops, and Size() is what the file
    // holds. False when it was not writing.
    bool Settle();

    // Every byte is there: gives `done` the digest of the file's first `size` bytes, as the disk
    // holds them now (a file changed meanwhile shows), with the feed's `signature` checked
    // against them. Read a bounded piece per event, so the window keeps its pace.
    void Digest(qint64 size, QByteArray signature, Digested done);
    // Ends a digest under way (its `done` never comes) and, when `time` is valid, gives the open
    // file that time. The file stays open.
    void Suspend(const QDateTime &time);
    // Ends a digest under way, and closes and unlocks the file.
    void Close();
    // Deletes the partial file and closes it (see PartialFile::Remove).
    void Remove();
    // Gives the file its final name (see PartialFile::Publish); the file is closed.
    [[nodiscard]] bool Publish(QString &target, QString &error);

private:
    void StartWriter();
    void OnWriterWake();

    PartialFile m_file;
    SignatureCheck *m_signatureCheck;
    std::function<void()> m_room;
    std::function<void(const QString &)> m_writeFailed;
    // Where the writer began, and what was appended since.
    qint64 m_writeStart = 0;
    qint64 m_appended = 0;
    // The digest asked for, while the writer works on it.
    bool m_digesting = false;
    qint64 m_digestSize = 0;
    QByteArray m_signature;
    Digested m_digested;
    DownloadWriter m_writer;
};

} // namespace Korvane::Client::Services::Update
