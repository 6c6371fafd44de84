#pragma once

#include "UpdateFeed.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
// signature; empty otherwise. Read whole, at most the feed's size; given up (empty) as soon as
// `cancelled` is set.
[[nodiscard]] QString FinalFileInPlace(const QString &directory, const QString &fileName, const UpdateFeed &feed,
    SignatureCheck *signatureCheck, const std::atomic<bool> *cancelled = nullptr);

// Whether `fileName` in `directory` may be the final file an earlier run left: a regular file,
// not a link, of the feed's size (its bytes are FinalFileInPlace's to check).
[[nodiscard]] bool FinalFileMayBeInPlace(const QString &directory, const QString &fileName, const UpdateFeed &feed);

// FinalFileInPlace on a thread of its own, so the window's thread never hashes the file: `done`
// is queued to `context` with its answer. Destroying the check ends it after the piece it is
// reading, and `done` never runs. `signatureCheck` is the check's until it has answered or gone.
class FinalFileCheck
{
public:
    FinalFileCheck(QObject *context, QString directory, QString fileName, UpdateFeed feed,
        SignatureCheck *signatureCheck, std::function<void(const QString &path)> done);
    ~FinalFileCheck();
    FinalFileCheck(const FinalFileCheck &) = delete;
    FinalFileCheck &operator=(const FinalFileCheck &) = delete;

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
    std::thread m_thread;
};

} // namespace Korvane::Client::Services::Update
