#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

struct evp_md_ctx_st;

namespace Korvane::Client::Services::Update {

// SHA-256 over data fed piece by piece. libcrypto's implementation is used when the library can
// be loaded (on first use; the TLS backend loads the same library for https): it runs on the
// processor's SHA instructions and keeps up with a fast local network, where QCryptographicHash,
// which takes its input a byte at a time, manages a fraction of that. Without libcrypto,
// QCryptographicHash does the work.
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

    // Whether libcrypto does the hashing.
    [[nodiscard]] bool UsesLibcrypto() const { return m_context != nullptr; }

private:
    // libcrypto's state, or null when QCryptographicHash does the work.
    evp_md_ctx_st *m_context = nullptr;
    QCryptographicHash m_fallback;
};

} // namespace Korvane::Client::Services::Update
