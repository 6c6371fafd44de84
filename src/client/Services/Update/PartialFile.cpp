#include "PartialFile.h"

#include "FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_WIN
#include <QScopeGuard>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <aclapi.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
QString SystemError(int error)
{
    switch (error) {
    case ENOSPC:
        return u"no space left on the device"_s;
#ifdef EDQUOT
    case EDQUOT:
        return u"the disk quota is used up"_s;
#endif
    case EFBIG:
        return u"the file is larger than this file system or this process allows"_s;
    case EACCES:
    case EPERM:
        return u"permission denied"_s;
    case EROFS:
        return u"the file system is read-only"_s;
    case EIO:
        return u"input/output error on the device"_s;
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

#ifdef Q_OS_WIN
const wchar_t *Wide(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

QString WindowsError(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return u"no space left on the device"_s;
    case ERROR_ACCESS_DENIED:
        return u"permission denied"_s;
    case ERROR_WRITE_PROTECT:
        return u"the file system is read-only"_s;
    default:
        return qt_error_string(int(error));
    }
}

// Whether the file `handle` has open is owned by this process's user, or by the owner this
// process gives the files it creates (an elevated administrator's are the Administrators group's).
bool OwnedByThisUser(HANDLE handle)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
            &descriptor)
        != ERROR_SUCCESS) {
        return false;
    }
    const auto freeDescriptor = qScopeGuard([descriptor] { ::LocalFree(descriptor); });
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    const auto closeToken = qScopeGuard([token] { ::CloseHandle(token); });
    for (const TOKEN_INFORMATION_CLASS kind : { TokenUser, TokenOwner }) {
        DWORD size = 0;
        ::GetTokenInformation(token, kind, nullptr, 0, &size);
        QByteArray buffer(qsizetype(size), Qt::Uninitialized);
        if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
            continue;
        }
        const PSID sid = kind == TokenUser ? reinterpret_cast<const TOKEN_USER *>(buffer.constData())->User.Sid
                                           : reinterpret_cast<const TOKEN_OWNER *>(buffer.constData())->Owner;
        if (::EqualSid(sid, owner)) {
            return true;
        }
    }
    return false;
}
#else
// Whether `name` in the directory is the file `fd` has open.
bool NameLeadsTo(int dirFd, const QByteArray &name, int fd)
{
    struct stat byName {};
    struct stat open {};
    return ::fstatat(dirFd, name.constData(), &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0
        && byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

// Gives `from` the name `to` in the directory unless `to` exists (as anything, a dangling link
// included); false with errno set otherwise, EEXIST when the name is taken.
bool RenameNoReplace(int dirFd, const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(dirFd, from.constData(), dirFd, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system without the flag: a second hard link never replaces a name, then the old one goes.
    if (::linkat(dirFd, from.constData(), dirFd, to.constData(), 0) != 0) {
        return false;
    }
    ::unlinkat(dirFd, from.constData(), 0);
    return true;
}
#endif
} // namespace

PartialFile::PartialFile(QString directory, QString fileName)
    : m_directory(std::move(directory))
    , m_fileName(std::move(fileName))
    , m_partName(m_fileName + u".part"_s)
    , m_path(QDir(m_directory).filePath(m_partName))
{
}

PartialFile::~PartialFile()
{
    Close();
}

bool PartialFile::Open(QString &error, bool *created)
{
    if (IsOpen()) {
        return true;
    }
    if (!QDir().mkpath(m_directory)) {
        error = u"cannot create the directory %1"_s.arg(Native(m_directory));
        return false;
    }
    const auto refuse = [&](const QString &why) {
        error = u"%1 %2; it was left as it is"_s.arg(Native(m_path), why);
        Close();
        return false;
    };
#ifdef Q_OS_WIN
    const QString native = Native(m_path);
    // By name first, as on Linux: a link or a folder is refused before it is opened. The checks
    // on the open handle below are the ones that count.
    if (const DWORD attributes = ::GetFileAttributesW(Wide(native)); attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return refuse(u"is a symbolic link"_s);
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return refuse(u"is not a regular file"_s);
        }
    }
    // A new file first; an existing one only when it passes the checks below. Neither follows a
    // link (a reparse point is opened as itself). Others may read the file while it is open, but
    // neither write, rename nor delete it: the share mode is the lock.
    constexpr DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
    constexpr DWORD flags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    bool isNew = true;
    HANDLE handle = ::CreateFileW(Wide(native), access, FILE_SHARE_READ, nullptr, CREATE_NEW, flags, nullptr);
    DWORD failure = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    if (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS) {
        isNew = false;
        handle = ::CreateFileW(Wide(native), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, flags, nullptr);
        failure = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error = failure == ERROR_SHARING_VIOLATION
            ? u"another Korvane Client is writing this file: %1"_s.arg(native)
            : u"cannot write %1: %2"_s.arg(native, WindowsError(failure));
        return false;
    }
    m_fd = _open_osfhandle(intptr_t(handle), _O_RDWR | _O_BINARY);
    if (m_fd < 0) {
        ::CloseHandle(handle);
        error = u"cannot write %1: %2"_s.arg(native, SystemError(errno));
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information {};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return refuse(u"is not a regular file"_s);
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return refuse(u"is a symbolic link"_s);
    }
    if (information.nNumberOfLinks != 1) {
        return refuse(u"has other names (hard links) that writing it would change"_s);
    }
    if (!OwnedByThisUser(handle)) {
        return refuse(u"belongs to another user"_s);
    }
    if (created) {
        *created = isNew;
    }
    m_writeOffset = qint64(information.nFileSizeHigh) << 32 | information.nFileSizeLow;
    return true;
#else
    m_dirFd = ::open(QFile::encodeName(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_dirFd < 0) {
        error = u"cannot open the directory %1: %2"_s.arg(Native(m_directory), SystemError(errno));
        return false;
    }
    const QByteArray name = QFile::encodeName(m_partName);
    // A device node is not even opened (opening some has effects of its own); the checks after
    // the open are the ones that count, as the name may change in between.
    struct stat existing {};
    if (::fstatat(m_dirFd, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(existing.st_mode)) {
            return refuse(u"is a symbolic link"_s);
        }
        if (!S_ISREG(existing.st_mode)) {
            return refuse(u"is not a regular file"_s);
        }
    }
    // A new file first; an existing one only when it passes the checks below. Neither follows a
    // link, and neither blocks on a FIFO.
    bool isNew = true;
    m_fd = ::openat(m_dirFd, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (m_fd < 0 && errno == EEXIST) {
        isNew = false;
        m_fd = ::openat(m_dirFd, name.constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (m_fd < 0) {
        const int openError = errno;
        if (openError == ELOOP || openError == EMLINK) {
            return refuse(u"is a symbolic link"_s);
        }
        if (openError == ENXIO || openError == ENODEV || openError == EISDIR) {
            return refuse(u"is not a regular file"_s);
        }
        error = u"cannot write %1: %2"_s.arg(Native(m_path), SystemError(openError));
        Close();
        return false;
    }
    struct stat status {};
    if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return refuse(u"is not a regular file"_s);
    }
    if (status.st_nlink != 1) {
        return refuse(u"has other names (hard links) that writing it would change"_s);
    }
    if (status.st_uid != ::geteuid()) {
        return refuse(u"belongs to another user"_s);
    }
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        error = busy ? u"another Korvane Client is writing this file: %1"_s.arg(Native(m_path))
                     : u"cannot lock %1: %2"_s.arg(Native(m_path), SystemError(errno));
        // Not ours to delete, even when this call created it a moment ago: the other one has it now.
        Close();
        return false;
    }
    // Writes are plain blocking writes on a regular file from here on.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    if (created) {
        *created = isNew;
    }
    m_writeOffset = status.st_size;
    return true;
#endif
}

void PartialFile::Close()
{
    if (m_fd >= 0) {
#ifdef Q_OS_WIN
        _close(m_fd);
#else
        ::close(m_fd);
#endif
        m_fd = -1;
    }
#ifndef Q_OS_WIN
    if (m_dirFd >= 0) {
        ::close(m_dirFd);
        m_dirFd = -1;
    }
#endif
}

qint64 PartialFile::Size() const
{
    if (!IsOpen()) {
        return -1;
    }
#ifdef Q_OS_WIN
    struct _stat64 status {};
    return _fstat64(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
#else
    struct stat status {};
    return ::fstat(m_fd, &status) == 0 ? qint64(status.st_size) : -1;
#endif
}

QDateTime PartialFile::ModificationTime() const
{
    if (!IsOpen()) {
        return {};
    }
#ifdef Q_OS_WIN
    struct _stat64 status {};
    return _fstat64(m_fd, &status) == 0 ? QDateTime::fromSecsSinceEpoch(status.st_mtime, Qt::UTC) : QDateTime();
#else
    struct stat status {};
    if (::fstat(m_fd, &status) != 0) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(
        qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000, Qt::UTC);
#endif
}

std::pair<qint64, qint64> PartialFile::ChangeTime() const
{
#ifdef Q_OS_WIN
    return { 0, 0 };
#else
    struct stat status {};
    if (!IsOpen() || ::fstat(m_fd, &status) != 0) {
        return { -1, 0 };
    }
    return { qint64(status.st_ctim.tv_sec), qint64(status.st_ctim.tv_nsec) };
#endif
}

void PartialFile::SetModificationTime(const QDateTime &time)
{
    if (!IsOpen() || !time.isValid()) {
        return;
    }
#ifdef Q_OS_WIN
    QFile file;
    if (file.open(m_fd, QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }
#else
    const qint64 msecs = time.toMSecsSinceEpoch();
    const timespec times[2] = { { 0, UTIME_OMIT }, { time_t(msecs / 1000), long(msecs % 1000) * 1000000 } };
    ::futimens(m_fd, times);
#endif
}

bool PartialFile::Truncate(qint64 size, QString &error)
{
#ifdef Q_OS_WIN
    const bool done = _chsize_s(m_fd, size) == 0;
#else
    const bool done = ::ftruncate(m_fd, off_t(size)) == 0;
#endif
    if (!done) {
        error = u"cannot write %1: %2"_s.arg(Native(m_path), SystemError(errno));
        return false;
    }
    m_writeOffset = size;
    return true;
}

bool PartialFile::Write(const char *data, qint64 size, QString &error, bool *noSpace)
{
    while (size > 0) {
#ifdef Q_OS_WIN
        const qint64 written = _lseeki64(m_fd, m_writeOffset, SEEK_SET) < 0
            ? -1
            : _write(m_fd, data, unsigned(std::min<qint64>(size, 1 << 30)));
#else
        const qint64 written = ::pwrite(m_fd, data, size_t(size), off_t(m_writeOffset));
#endif
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            const int writeError = written < 0 ? errno : ENOSPC;
            if (noSpace) {
                *noSpace = writeError == ENOSPC || writeError == EFBIG
#ifdef EDQUOT
                    || writeError == EDQUOT
#endif
                    ;
            }
            error = u"cannot write %1: %2"_s.arg(Native(m_path), SystemError(writeError));
            return false;
        }
        data += written;
        size -= written;
        m_writeOffset += written;
    }
    return true;
}

qint64 PartialFile::ReadAt(qint64 offset, char *data, qint64 size) const
{
    for (;;) {
#ifdef Q_OS_WIN
        const qint64 read
            = _lseeki64(m_fd, offset, SEEK_SET) < 0 ? -1 : _read(m_fd, data, unsigned(std::min<qint64>(size, 1 << 30)));
#else
        const qint64 read = ::pread(m_fd, data, size_t(size), off_t(offset));
#endif
        if (read < 0 && errno == EINTR) {
            continue;
        }
        return read;
    }
}

void PartialFile::Remove()
{
    QString ignored;
    if (!IsOpen()) {
        if (!QFileInfo(m_path).isSymLink() && !QFileInfo::exists(m_path)) {
            return;
        }
        if (!Open(ignored)) {
            return;
        }
    }
#ifdef Q_OS_WIN
    // The file this handle has open, whatever its name leads to now.
    FILE_DISPOSITION_INFO disposition {};
    disposition.DeleteFile = TRUE;
    ::SetFileInformationByHandle(
        reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)), FileDispositionInfo, &disposition, sizeof disposition);
    Close();
#else
    const QByteArray name = QFile::encodeName(m_partName);
    if (NameLeadsTo(m_dirFd, name, m_fd)) {
        ::unlinkat(m_dirFd, name.constData(), 0);
    }
    Close();
#endif
}

bool PartialFile::Publish(QString &target, QString &error)
{
#ifdef Q_OS_WIN
    // The open file is renamed, not whatever its name leads to: what was checked is what gets the
    // name. Never in place of an existing name, never by copying to another volume.
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(m_fd));
    // Bounded: a directory that keeps filling every free name is not waited for.
    for (int tries = 0; tries < 1000; ++tries) {
        target = UnusedFilePath(m_directory, m_fileName);
        const QString nativeTarget = Native(target);
        const DWORD nameBytes = DWORD(nativeTarget.size() * sizeof(wchar_t));
        QByteArray buffer(qsizetype(sizeof(FILE_RENAME_INFO) + nameBytes), '\0');
        auto *rename = reinterpret_cast<FILE_RENAME_INFO *>(buffer.data());
        rename->ReplaceIfExists = FALSE;
        rename->RootDirectory = nullptr;
        rename->FileNameLength = nameBytes;
        std::memcpy(rename->FileName, nativeTarget.utf16(), nameBytes);
        if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, DWORD(buffer.size()))) {
            Close();
            return true;
        }
        const DWORD failure = ::GetLastError();
        if (failure != ERROR_ALREADY_EXISTS && failure != ERROR_FILE_EXISTS) {
            error = u"cannot rename %1 to %2: %3"_s.arg(Native(m_path), nativeTarget, WindowsError(failure));
            Close();
            return false;
        }
        // Another file took the name meanwhile: the next one.
    }
    error = u"cannot rename %1: every free name was taken meanwhile"_s.arg(Native(m_path));
    Close();
    return false;
#else
    const QByteArray from = QFile::encodeName(m_partName);
    if (!NameLeadsTo(m_dirFd, from, m_fd)) {
        error = u"%1 was replaced while it was written"_s.arg(Native(m_path));
        Close();
        return false;
    }
    // Bounded: a directory that keeps filling every free name is not waited for.
    for (int tries = 0; tries < 1000; ++tries) {
        target = UnusedFilePath(m_directory, m_fileName);
        if (RenameNoReplace(m_dirFd, from, QFile::encodeName(QFileInfo(target).fileName()))) {
            Close();
            return true;
        }
        if (errno != EEXIST) {
            error = u"cannot rename %1 to %2: %3"_s.arg(Native(m_path), Native(target), SystemError(errno));
            Close();
            return false;
        }
        // Another file took the name meanwhile: the next one.
    }
    error = u"cannot rename %1: every free name was taken meanwhile"_s.arg(Native(m_path));
    Close();
    return false;
#endif
}

} // namespace Korvane::Client::Services::Update
