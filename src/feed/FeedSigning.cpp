/*
 * Key handling, file digests and feed output for the feed tool, built on libsodium's Ed25519 and
 * on POSIX descriptors. KeyPair makes or checks a 64-byte secret key, which WriteSecretKeyFile
 * stores as one base64 line and ReadSecretKeyFile reads back. DigestFile streams a regular file
 * once through both SHA-256 and an Ed25519ph signing state; FeedJson turns the result into feed
 * JSON, and ReplaceFile publishes that text. libsodium must be initialised with sodium_init before
 * these functions run.
 */
#include "FeedSigning.h"

#include "Services/Update/Sha256.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Korvane::Feed {

namespace {

// Each read() in DigestFile asks for up to 1 MiB.
constexpr qsizetype ReadChunk = 1024 * 1024;
// A key file is one short line; anything much longer is not one.
constexpr qint64 LargestKeyFile = 1024;

// The default argument reads errno at the call, so the call must come before anything else that
// can change errno.
QString SystemError(int error = errno)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

const unsigned char *Bytes(const QByteArray &bytes)
{
    return reinterpret_cast<const unsigned char *>(bytes.constData());
}

// An open descriptor, closed when it goes.
struct Descriptor
{
    // A descriptor of -1, as OpenRegularFile returns on failure, is kept but never closed.
    explicit Descriptor(int fd)
        : fd(fd)
    {
    }
    ~Descriptor()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    // Copying is refused so no two objects ever close the same descriptor.
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int fd;
};

// Opens `path` for reading, refusing anything but a regular file; `info` gets its status.
int OpenRegularFile(const QString &path, struct stat &info, QString &error)
{
    // O_NONBLOCK keeps the open from waiting on a FIFO or device before fstat can reject it;
    // O_NOCTTY keeps a terminal from becoming the controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = u"cannot open %1: %2"_s.arg(path, SystemError());
        return -1;
    }
    // The type is checked on the open descriptor, so the file checked is the file later read; a
    // failed fstat is reported as not a regular file.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = u"%1 is not a regular file"_s.arg(path);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

KeyPair KeyPair::Generate()
{
    KeyPair keys;
    // crypto_sign_keypair writes a 32-byte public key and a 64-byte secret key (seed, then the
    // public key), so both buffers are sized first.
    keys.secretKey.resize(SecretKeyBytes);
    keys.publicKey.resize(PublicKeyBytes);
    crypto_sign_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
        reinterpret_cast<unsigned char *>(keys.secretKey.data()));
    return keys;
}

std::optional<KeyPair> KeyPair::FromSecretKey(const QByteArray &secretKey)
{
    if (secretKey.size() != SecretKeyBytes) {
        return std::nullopt;
    }
    // The public half must be the seed's own: a damaged file would otherwise sign with one key
    // and name another.
    KeyPair keys;
    keys.secretKey.resize(SecretKeyBytes);
    keys.publicKey.resize(PublicKeyBytes);
    // Only the first 32 bytes of the input are read, as the seed; the derived 64-byte secret key
    // matches the input only if its second half is that seed's public key.
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char *>(keys.publicKey.data()),
        reinterpret_cast<unsigned char *>(keys.secretKey.data()), Bytes(secretKey));
    if (keys.secretKey != secretKey) {
        return std::nullopt;
    }
    return keys;
}

bool WriteSecretKeyFile(const QString &path, const KeyPair &keys, QString &error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_CREAT with O_EXCL fails with EEXIST when anything is at the name, a symbolic link
    // included; the umask can only narrow the 0600 mode.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno == EEXIST ? u"%1 already exists; a key file is never overwritten"_s.arg(path)
                                : u"cannot create %1: %2"_s.arg(path, SystemError());
        return false;
    }
    Descriptor file(fd);
    // The 64-byte key becomes 88 base64 characters, plus the newline: 89 bytes.
    const QByteArray line = keys.secretKey.toBase64() + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        // write() may take only part of the line, so the loop resumes from the offset written; a
        // return of 0 counts as a failure.
        const ssize_t n = ::write(fd, line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = u"cannot write %1: %2"_s.arg(path, SystemError());
            ::unlink(name.constData());
            return false;
        }
        written += n;
    }
    // The key must be on disk before success is reported and its public key printed.
    if (::fsync(fd) != 0) {
        error = u"cannot write %1: %2"_s.arg(path, SystemError());
        ::unlink(name.constData());
        return false;
    }
    return true;
}

std::optional<KeyPair> ReadSecretKeyFile(const QString &path, QString &error)
{
    struct stat info {};
    Descriptor file(OpenRegularFile(path, info, error));
    if (file.fd < 0) {
        return std::nullopt;
    }
    // Any group or other permission bit refuses the file; mode 0640, for example, fails here.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        error = u"%1 is open to other users; make it private first (chmod 600)"_s.arg(path);
        return std::nullopt;
    }
    if (info.st_size > LargestKeyFile) {
        error = u"%1 is not a korvane-feed secret key"_s.arg(path);
        return std::nullopt;
    }
    // One byte beyond the largest key file; a single read() fills what the file holds and the
    // buffer is cut to the count returned.
    QByteArray text(LargestKeyFile + 1, Qt::Uninitialized);
    const ssize_t n = ::read(file.fd, text.data(), size_t(text.size()));
    if (n < 0) {
        error = u"cannot read %1: %2"_s.arg(path, SystemError());
        return std::nullopt;
    }
    text.truncate(n);
    // trimmed() drops the newline and any surrounding whitespace; any other character outside
    // base64 makes decoding fail.
    const auto decoded = QByteArray::fromBase64Encoding(text.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    std::optional<KeyPair> keys = decoded ? KeyPair::FromSecretKey(decoded.decoded) : std::nullopt;
    // The base64 text of the secret key is wiped before the buffer is freed.
    sodium_memzero(text.data(), size_t(text.size()));
    if (!keys) {
        // Bad base64, a wrong length and a mismatched public half all give the same message.
        error = u"%1 is not a korvane-feed secret key"_s.arg(path);
    }
    return keys;
}

std::optional<FileDigest> DigestFile(const QString &path, const KeyPair *keys, QString &error)
{
    struct stat info {};
    Descriptor file(OpenRegularFile(path, info, error));
    if (file.fd < 0) {
        return std::nullopt;
    }
    Client::Services::Update::Sha256 hash;
    crypto_sign_state signing;
    // The signing state takes the file in parts; crypto_sign_final_create then makes the Ed25519ph
    // signature over all of them.
    crypto_sign_init(&signing);
    FileDigest digest;
    QByteArray buffer(ReadChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(file.fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = u"cannot read %1: %2"_s.arg(path, SystemError());
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        const QByteArrayView chunk(buffer.constData(), n);
        hash.AddData(chunk);
        crypto_sign_update(&signing, Bytes(buffer), static_cast<unsigned long long>(n));
        // The size counts bytes actually read, not what stat said beforehand.
        digest.size += n;
    }
    struct stat after {};
    // The status after reading must match the bytes hashed and the modification time before; a
    // file grown during the read, for example, ends with st_size above digest.size.
    if (::fstat(file.fd, &after) != 0 || after.st_size != digest.size || after.st_mtim.tv_sec != info.st_mtim.tv_sec
        || after.st_mtim.tv_nsec != info.st_mtim.tv_nsec) {
        error = u"%1 changed while it was read"_s.arg(path);
        return std::nullopt;
    }
    // Checked only after the change check, so an empty file is refused whether or not it was being
    // written.
    if (digest.size == 0) {
        error = u"%1 is empty"_s.arg(path);
        return std::nullopt;
    }
    digest.sha256 = hash.Result();
    if (keys) {
        digest.signature.resize(crypto_sign_BYTES);
        crypto_sign_final_create(
            &signing, reinterpret_cast<unsigned char *>(digest.signature.data()), nullptr, Bytes(keys->secretKey));
    }
    return digest;
}

QByteArray FeedJson(const FeedEntry &entry)
{
    // The size goes in as a double because JSON numbers are doubles; sizes are exact up to 2^53
    // bytes.
    QJsonObject feed {
        { u"version"_s, entry.version },
        { u"url"_s, entry.url },
        { u"size"_s, double(entry.file.size) },
        { u"sha256"_s, QString::fromLatin1(entry.file.sha256.toHex()) },
    };
    if (!entry.file.signature.isEmpty()) {
        feed.insert(u"signature"_s, QString::fromLatin1(entry.file.signature.toBase64()));
    }
    return QJsonDocument(feed).toJson(QJsonDocument::Indented);
}

bool ReplaceFile(const QString &path, const QByteArray &bytes, QString &error)
{
    const QFileInfo target(path);
    // The temporary file sits in the target's own directory, so the rename stays within one file
    // system; QTemporaryFile replaces the XXXXXX with a unique suffix.
    QTemporaryFile file(target.absoluteDir().filePath(u".%1.XXXXXX"_s.arg(target.fileName())));
    if (!file.open()) {
        error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    // A feed is public: readable by all, as a web server needs it.
    if (!file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther)
        || file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        // On failure the temporary file is still auto-removed when it goes out of scope.
        return false;
    }
    // rename() replaces the name itself: a link at `path` goes, its target stays as it was.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        error = u"cannot write %1: %2"_s.arg(path, SystemError());
        return false;
    }
    // After the rename the temporary name no longer exists, so auto-removal is turned off rather
    // than left to remove that name.
    file.setAutoRemove(false);
    return true;
}

} // namespace Korvane::Feed
