#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace Korvane::Feed {

// An Ed25519 key pair as libsodium keeps it: the secret key is the 32-byte seed followed by the
// 32-byte public key.
struct KeyPair
{
    static constexpr qsizetype SecretKeyBytes = 64;
    static constexpr qsizetype PublicKeyBytes = 32;

    QByteArray secretKey;
    QByteArray publicKey;

    [[nodiscard]] static KeyPair Generate();
    // The pair a secret key holds; empty when `secretKey` is not 64 bytes whose second half is
    // the public key of the first.
    [[nodiscard]] static std::optional<KeyPair> FromSecretKey(const QByteArray &secretKey);
};

// The secret key file: one line, the base64 form of the 64-byte secret key. It is created with
// mode 0600, never over an existing file and never through a symbolic link.
[[nodiscard]] bool WriteSecretKeyFile(const QString &path, const KeyPair &keys, QString &error);
// Refuses a file that is not a regular file, that others may read or write, or that holds no key.
[[nodiscard]] std::optional<KeyPair> ReadSecretKeyFile(const QString &path, QString &error);

// What a feed says about its file.
struct FileDigest
{
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    QByteArray signature; // 64 bytes of Ed25519ph, or empty when not signed
};

// Reads the regular file at `path` once: its size, its SHA-256 and, with `keys`, its Ed25519ph
// signature (RFC 8032's pre-hashed Ed25519, as libsodium's crypto_sign_final_create makes it).
[[nodiscard]] std::optional<FileDigest> DigestFile(const QString &path, const KeyPair *keys, QString &error);

// One update feed's fields.
struct FeedEntry
{
    QString version;
    QString url;
    FileDigest file;
};

// The feed as JSON: version, url, size, sha256 and, when the file is signed, signature.
// Whatever else the feed is to carry (a signature over these fields, say) is added here.
[[nodiscard]] QByteArray FeedJson(const FeedEntry &entry);

// Writes `bytes` to `path` in place of any file there: through a new file beside it, renamed over
// the name, so a reader never sees half a feed and a symbolic link at `path` is replaced, not
// followed.
[[nodiscard]] bool ReplaceFile(const QString &path, const QByteArray &bytes, QString &error);

} // namespace Korvane::Feed
