#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>

namespace Korvane::Client::Services::Update {

// The file a download grows in: "<name>.part" in the output directory, which only this program
// writes. It is created without following links and opened only when the name leads to a
// regular file of its own (no link, no device or FIFO, no second name that a write would reach
// through), owned by this user; it is locked while open, so a second program on the same
// directory is turned away instead of writing into it. It is truncated and deleted only when it
// passed those checks, and it gets its final name by a rename that never replaces a file and
// never copies.
class PartialFile
{
public:
    PartialFile(QString directory, QString fileName);
    ~PartialFile();
    PartialFile(const PartialFile &) = delete;
    PartialFile &operator=(const PartialFile &) = delete;

    [[nodiscard]] QString Path() const { return m_path; }
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }

    // Creates the directory when missing and opens the partial file, creating it when there is
    // none; false, with a message a user understands in `error`, when it is not this program's to
    // write or cannot be opened. `created` tells whether the file is new.
    [[nodiscard]] bool Open(QString &error, bool *created = nullptr);
    // Closes and unlocks the file.
    void Close();

    // The size of the open file, or -1.
    [[nodiscard]] qint64 Size() const;
    [[nodiscard]] QDateTime ModificationTime() const;
    void SetModificationTime(const QDateTime &time);
    // The open file's change time (seconds, nanoseconds), which only the system sets: it moves
    // on every write, truncation or change of times, whoever makes it. {-1, 0} when unknown; on
    // Windows, where the share mode keeps other writers out, always {0, 0}.
    [[nodiscard]] std::pair<qint64, qint64> ChangeTime() const;

    // Cuts the open file to `size` bytes; the next write goes there.
    [[nodiscard]] bool Truncate(qint64 size, QString &error);
    // Appends to the open file; on failure, `error` says why and `noSpace` whether the device is full.
    [[nodiscard]] bool Write(const char *data, qint64 size, QString &error, bool *noSpace = nullptr);
    // Reads up to `size` bytes from `offset`; the count read, 0 at the end, -1 on failure.
    [[nodiscard]] qint64 ReadAt(qint64 offset, char *data, qint64 size) const;

    // Deletes the partial file and closes it. When it is not open, it is opened first, so a file
    // that is not this program's (a link, another program's, one with other names) stays.
    void Remove();

    // Gives the open file its final name: the file name, or the first free "stem (2).suffix" …,
    // never in place of an existing name (a dangling link is a name too) and never by copying.
    // The file is closed. False, with `error` set, when it cannot be renamed.
    [[nodiscard]] bool Publish(QString &target, QString &error);

private:
    QString m_directory;
    QString m_fileName;
    QString m_partName;
    QString m_path;
    int m_dirFd = -1;
    int m_fd = -1;
#ifdef Q_OS_WIN
    void *m_handle = nullptr;
#endif
    qint64 m_writeOffset = 0;
};

} // namespace Korvane::Client::Services::Update
