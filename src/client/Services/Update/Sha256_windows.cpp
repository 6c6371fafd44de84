#include "Sha256.h"

#include <qt_windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>

namespace Korvane::Client::Services::Update {

namespace {

// CNG's SHA-256 provider, opened on first use and kept for the rest of the run; null when the
// system will not give one.
BCRYPT_ALG_HANDLE Algorithm()
{
    static const BCRYPT_ALG_HANDLE algorithm = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) ? handle
                                                                                                          : nullptr;
    }();
    return algorithm;
}

// A new hash object, or null. CNG allocates its memory itself.
BCRYPT_HASH_HANDLE NewHash()
{
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!Algorithm() || !BCRYPT_SUCCESS(BCryptCreateHash(Algorithm(), &hash, nullptr, 0, nullptr, 0, 0))) {
        return nullptr;
    }
    return hash;
}

} // namespace

Sha256::Sha256()
    : m_fallback(QCryptographicHash::Sha256)
{
    m_context = NewHash();
}

Sha256::~Sha256()
{
    if (m_context) {
        BCryptDestroyHash(m_context);
    }
}

void Sha256::Reset()
{
    if (!m_context) {
        m_fallback.reset();
        return;
    }
    // A hash object cannot be rewound: a finished or half-fed one is replaced.
    BCryptDestroyHash(m_context);
    m_context = NewHash();
    if (!m_context) {
        m_fallback.reset();
    }
}

void Sha256::AddData(QByteArrayView data)
{
    if (!m_context) {
        m_fallback.addData(data);
        return;
    }
    // CNG takes at most 4 GiB - 1 per call.
    auto *bytes = reinterpret_cast<PUCHAR>(const_cast<char *>(data.data()));
    qsizetype left = data.size();
    while (left > 0) {
        const auto chunk = static_cast<ULONG>(std::min<qsizetype>(left, std::numeric_limits<ULONG>::max()));
        BCryptHashData(m_context, bytes, chunk, 0);
        bytes += chunk;
        left -= chunk;
    }
}

QByteArray Sha256::Result()
{
    if (!m_context) {
        QByteArray digest = m_fallback.result();
        m_fallback.reset();
        return digest;
    }
    QByteArray digest(32, Qt::Uninitialized);
    BCryptFinishHash(m_context, reinterpret_cast<PUCHAR>(digest.data()), ULONG(digest.size()), 0);
    Reset();
    return digest;
}

} // namespace Korvane::Client::Services::Update
