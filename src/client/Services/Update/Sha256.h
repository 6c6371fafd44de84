#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

namespace Korvane::Client::Services::Update {

// SHA-256 over data fed piece by piece, by the system's own implementation: on Windows CNG's
// (bcrypt.dll), elsewhere libcrypto's when the library can be loaded (on first use; the TLS
// backend loads the same library for https). Both run on the processor's SHA instructions and keep
// up with a fast local network, where QCryptographicHash, which takes its input a byte at a time,
// manages a fraction of that. Without them, QCryptographicHash does the work.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    // Forgets the data fed so far.
    void Reset();
    void AddData(QByteArrayView data);
    // The 32-byte digest of the data fed since the last Reset; the data is forgotten.
    [[nodiscard]] QByteArray Result();

    // Whether the system's implementation does the hashing.
    [[nodiscard]] bool UsesSystemHash() const { return m_context != nullptr; }

private:
    // The system implementation's state (libcrypto's EVP_MD_CTX, CNG's hash handle), or null when
    // QCryptographicHash does the work.
    void *m_context = nullptr;
    QCryptographicHash m_fallback;
};

} // namespace Korvane::Client::Services::Update
