/*
 * Computes SHA-256 with libcrypto's EVP digest functions when all six can be resolved from the
 * shared library, and with the QCryptographicHash member otherwise. LoadCrypto looks them up once
 * and every instance shares the result. The constructor then makes and initialises one EVP
 * context, and whether m_context is null decides, for the object's whole life, which path Reset,
 * AddData and Result take. Result finishes the digest and starts again, so one object can hash
 * stream after stream.
 */
#include "Sha256.h"

#include <QLibrary>

#include <openssl/evp.h>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
EVP_MD_CTX *Context(void *context)
{
    return static_cast<EVP_MD_CTX *>(context);
}

// The few libcrypto functions the hash needs, resolved from the shared library at run time.
struct Crypto
{
    decltype(&EVP_MD_CTX_new) newContext = nullptr;
    decltype(&EVP_MD_CTX_free) freeContext = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;

    [[nodiscard]] bool Loaded() const { return newContext && freeContext && sha256 && init && update && final; }
};

const Crypto &LoadCrypto()
{
    // A function-local static: the lookup runs once, on the first call, and C++ makes concurrent
    // first calls wait for it.
    static const Crypto crypto = [] {
        Crypto loaded;
        // Loaded for the rest of the run: QLibrary's destructor leaves the library mapped.
        QLibrary library(u"crypto"_s, 3);
        const auto resolve = [&](auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        };
        resolve(loaded.newContext, "EVP_MD_CTX_new");
        resolve(loaded.freeContext, "EVP_MD_CTX_free");
        resolve(loaded.sha256, "EVP_sha256");
        resolve(loaded.init, "EVP_DigestInit_ex");
        resolve(loaded.update, "EVP_DigestUpdate");
        resolve(loaded.final, "EVP_DigestFinal_ex");
        // All six or none: a partly resolved set becomes an empty Crypto, so Loaded() is false and
        // the constructor stays on the fallback.
        return loaded.Loaded() ? loaded : Crypto {};
    }();
    return crypto;
}
} // namespace

Sha256::Sha256()
    : m_fallback(QCryptographicHash::Sha256)
{
    const Crypto &crypto = LoadCrypto();
    if (crypto.Loaded()) {
        EVP_MD_CTX *context = crypto.newContext();
        // When the context cannot be made or initialised, m_context stays null, so this object
        // hashes with QCryptographicHash.
        if (context && crypto.init(context, crypto.sha256(), nullptr) == 1) {
            m_context = context;
        } else if (context) {
            crypto.freeContext(context);
        }
    }
}

Sha256::~Sha256()
{
    if (m_context) {
        LoadCrypto().freeContext(Context(m_context));
    }
}

void Sha256::Reset()
{
    if (m_context) {
        // Initialising the same context again restarts it without a new allocation.
        LoadCrypto().init(Context(m_context), LoadCrypto().sha256(), nullptr);
    } else {
        m_fallback.reset();
    }
}

void Sha256::AddData(QByteArrayView data)
{
    if (m_context) {
        LoadCrypto().update(Context(m_context), data.data(), size_t(data.size()));
    } else {
        m_fallback.addData(data);
    }
}

QByteArray Sha256::Result()
{
    if (!m_context) {
        QByteArray digest = m_fallback.result();
        // Resetting the fallback makes both paths forget the data after a result.
        m_fallback.reset();
        return digest;
    }
    // A SHA-256 digest is 32 bytes, the amount EVP_DigestFinal_ex writes here.
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    LoadCrypto().final(Context(m_context), reinterpret_cast<unsigned char *>(digest.data()), &size);
    // A finished EVP context takes no more data until it is initialised again; Reset does that,
    // ready for the next stream.
    Reset();
    return digest;
}

} // namespace Korvane::Client::Services::Update
