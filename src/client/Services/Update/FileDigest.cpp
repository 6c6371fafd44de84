/*
 * Hashes a file's bytes with SHA-256 and, when one is given, a signature check, then compares the
 * result with what the feed names. FinalFileInPlace does this for a final file left by an earlier
 * run. FinalFileCheck runs it on a thread of its own and queues the answer to a context object; a
 * shared cancel flag lets the owner stop the reading loop and suppress the answer.
 */
#include "FileDigest.h"

#include "Sha256.h"
#include "SignatureCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

FileHasher::FileHasher(SignatureCheck *signatureCheck)
    : m_sha256(std::make_unique<Sha256>())
    , m_signatureCheck(signatureCheck)
{
}

FileHasher::~FileHasher() = default;

void FileHasher::Reset()
{
    m_sha256->Reset();
    if (m_signatureCheck) {
        m_signatureCheck->Reset();
    }
    m_size = 0;
}

void FileHasher::Add(QByteArrayView bytes)
{
    m_sha256->AddData(bytes);
    if (m_signatureCheck) {
        m_signatureCheck->AddData(bytes);
    }
    m_size += bytes.size();
}

FileDigest FileHasher::Result(qint64 size, const QByteArray &signature)
{
    // signatureValid stays true when there is no check, so Mismatch then judges by size and
    // SHA-256 alone.
    FileDigest digest { .size = size, .sha256 = m_sha256->Result(), .signatureValid = true };
    if (m_signatureCheck) {
        digest.signatureValid = m_signatureCheck->Verify(signature);
    }
    m_size = 0;
    return digest;
}

QString Mismatch(const UpdateFeed &feed, const FileDigest &digest)
{
    // Size is compared first: a file whose size differs reports that, whatever its hash.
    if (digest.size != feed.size) {
        return u"the partial file changed on the disk while it was downloaded; it was deleted"_s;
    }
    if (digest.sha256 != feed.sha256) {
        return u"the file's SHA-256 is not the one the feed names; the file was deleted"_s;
    }
    if (!digest.signatureValid) {
        return u"the file's signature does not match; the file was deleted"_s;
    }
    return {};
}

bool FinalFileMayBeInPlace(const QString &directory, const QString &fileName, const UpdateFeed &feed)
{
    const QFileInfo info(QDir(directory).filePath(fileName));
    return !info.isSymLink() && info.isFile() && info.size() == feed.size;
}

FinalFileCheck::FinalFileCheck(QObject *context, QString directory, QString fileName, UpdateFeed feed,
    SignatureCheck *signatureCheck, std::function<void(const QString &)> done)
    : m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
    // The flag is shared with the thread and with the queued call, so it stays alive while an
    // answer is still waiting in the queue after this object is gone.
    m_thread = std::thread([context, directory = std::move(directory), fileName = std::move(fileName),
                               feed = std::move(feed), signatureCheck, done = std::move(done),
                               cancelled = m_cancelled]() mutable {
        const QString path = FinalFileInPlace(directory, fileName, feed, signatureCheck, cancelled.get());
        if (*cancelled) {
            return;
        }
        QMetaObject::invokeMethod(
            context,
            [done = std::move(done), cancelled, path] {
                // Checked again on the context's thread, because the check may have been destroyed
                // between the post and this call.
                if (!*cancelled) {
                    done(path);
                }
            },
            Qt::QueuedConnection);
    });
}

FinalFileCheck::~FinalFileCheck()
{
    *m_cancelled = true;
    // Blocks until the thread sees the flag, which happens after at most one more buffer is read
    // and hashed.
    m_thread.join();
}

QString FinalFileInPlace(const QString &directory, const QString &fileName, const UpdateFeed &feed,
    SignatureCheck *signatureCheck, const std::atomic<bool> *cancelled)
{
    const QString path = QDir(directory).filePath(fileName);
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() != feed.size) {
        return {};
    }
    QFile file;
#ifdef Q_OS_WIN
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
#else
    // Without following a link, and without waiting on what is no regular file after all.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    // Type and size are taken again from the opened descriptor, because the path checked above may
    // have been replaced in between; O_NOFOLLOW refuses a link in its place.
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != feed.size
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) {
            ::close(fd);
        }
        return {};
    }
#endif
    FileHasher hasher(signatureCheck);
    hasher.Reset();
    QByteArray buffer(256 * 1024, Qt::Uninitialized);
    // Reads until the count passes the feed's size or the file ends, so a file that grew shows a
    // larger size. With a feed size of 307200, the reads are 262144 bytes, then 45056 (reaching
    // 307200), then 0, which ends the loop.
    while (hasher.Size() <= feed.size) {
        if (cancelled && *cancelled) {
            return {};
        }
        const qint64 read = file.read(buffer.data(), buffer.size());
        if (read <= 0) {
            break;
        }
        hasher.Add(QByteArrayView(buffer.constData(), read));
    }
    const FileDigest digest = hasher.Result(hasher.Size(), feed.signature);
    // Reset again so the borrowed signature check keeps no state from this file.
    hasher.Reset();
    return Mismatch(feed, digest).isEmpty() ? path : QString();
}

} // namespace Korvane::Client::Services::Update
