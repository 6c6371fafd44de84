#pragma once

#include "UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Korvane::Client::Services::Update {

class SignatureCheck;
class Sha256;

// What a file's bytes came to, to be compared with what the feed says of its file.
struct FileDigest
{
    // The size of the file whose bytes were hashed; -1 when it changed while they were read.
    qint64 size = -1;
    QByteArray sha256;
    // Whether the feed's signature signs the bytes; true where no signature is checked.
    bool signatureValid = true;
};

// Hashes bytes fed piece by piece, and feeds the same bytes to a signature check when there is one.
class FileHasher
{
public:
    explicit FileHasher(SignatureCheck *signatureCheck);
    ~FileHasher();
    FileHasher(const FileHasher &) = delete;
    FileHasher &operator=(const FileHasher &) = delete;

    // Forgets the bytes fed so far.
    void Reset();
    void Add(QByteArrayView bytes);
    [[nodiscard]] qint64 Size() const { return m_size; }
    // The digest of the bytes fed since the last Reset, of a file of `size` bytes, with the
    // feed's `signature` checked against them; the bytes are forgotten.
    [[nodiscard]] FileDigest Result(qint64 size, const QByteArray &signature);

private:
    std::unique_ptr<Sha256> m_sha256;
    SignatureCheck *m_signatureCheck;
    qint64 m_size = 0;
};

// Why a downloaded file with `digest` is not the file `feed` names, as the status bar words it
// (the file is then deleted); empty when its size, SHA-256 and signature all match.
[[nodiscard]] QString Mismatch(const UpdateFeed &feed, const FileDigest &digest);

// The final file an earlier run left as `fileName` in `directory`, when it is a regular file
// (reached without following a link) with the feed's size, SHA-256 and, with a signature check,
// signature; empty otherwise. Read whole, at most the feed's size, in one go.
[[nodiscard]] QString FinalFileInPlace(
    const QString &directory, const QString &fileName, const UpdateFeed &feed, SignatureCheck *signatureCheck);

} // namespace Korvane::Client::Services::Update
