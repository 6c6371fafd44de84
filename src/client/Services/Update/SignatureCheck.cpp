/*
 * Verifies Ed25519ph signatures with libsodium's multi-part crypto_sign functions, looked up once
 * per run by LoadSodium. Create checks the keys and that libsodium loaded before any object
 * exists, so the members never call through a null pointer. m_state is the running state that
 * AddData feeds. Verify checks it against every key and then starts it again, while VerifyMessage
 * hashes its message in a state of its own and leaves m_state untouched.
 */
#include "SignatureCheck.h"

#include <QCoreApplication>
#include <QLibrary>

#include <algorithm>

#include <sodium/crypto_sign.h>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services::Update {

namespace {
// The few libsodium functions the check needs, resolved from the shared library at run time.
struct Sodium
{
    decltype(&crypto_sign_init) init = nullptr;
    decltype(&crypto_sign_update) update = nullptr;
    decltype(&crypto_sign_final_verify) finalVerify = nullptr;
    // Why loading failed; Create hands it to its caller.
    QString error;
};

const Sodium &LoadSodium()
{
    static const Sodium sodium = [] {
        Sodium loaded;
        // Loaded for the rest of the run: QLibrary's destructor leaves the library mapped.
#ifdef Q_OS_WIN
        // The DLL under the name libsodium's own build gives it, shipped beside the executable and
        // taken from there only, never from a directory on the search path.
        QLibrary library(QCoreApplication::applicationDirPath() + u"/libsodium-23.dll"_s);
#else
        QLibrary library(u"sodium"_s, 23);
#endif
        // sodium_init is called only here, before any other libsodium function is used, so it is
        // not kept.
        const auto sodiumInit = reinterpret_cast<int (*)()>(library.resolve("sodium_init"));
        loaded.init = reinterpret_cast<decltype(loaded.init)>(library.resolve("crypto_sign_init"));
        loaded.update = reinterpret_cast<decltype(loaded.update)>(library.resolve("crypto_sign_update"));
        loaded.finalVerify
            = reinterpret_cast<decltype(loaded.finalVerify)>(library.resolve("crypto_sign_final_verify"));
        if (!sodiumInit || !loaded.init || !loaded.update || !loaded.finalVerify) {
            loaded.error = u"cannot load libsodium: %1"_s.arg(library.errorString());
            // A null init is the one failure mark that Create tests, so a partly resolved or
            // failed library is refused even when update and finalVerify are set.
            loaded.init = nullptr;
        } else if (sodiumInit() < 0) {
            loaded.error = u"libsodium failed to initialise"_s;
            loaded.init = nullptr;
        }
        return loaded;
    }();
    return sodium;
}
} // namespace

// Defined only here, so the libsodium header stays out of SignatureCheck.h.
struct SignatureCheck::State
{
    crypto_sign_state state;
};

SignatureCheck::SignatureCheck(QList<QByteArray> publicKeys)
    : m_publicKeys(std::move(publicKeys))
    , m_state(std::make_unique<State>())
{
    // A fresh state, so AddData can be called as soon as the object exists.
    Reset();
}

SignatureCheck::~SignatureCheck() = default;

std::unique_ptr<SignatureCheck> SignatureCheck::Create(const QByteArray &publicKey, QString &error)
{
    return Create(QList<QByteArray> { publicKey }, error);
}

std::unique_ptr<SignatureCheck> SignatureCheck::Create(const QList<QByteArray> &publicKeys, QString &error)
{
    // With no keys, any_of in VerifyState could never pass, so an empty list is refused here.
    if (publicKeys.isEmpty()) {
        error = u"no public key"_s;
        return nullptr;
    }
    for (const QByteArray &publicKey : publicKeys) {
        // The first key of the wrong size stops creation: a 33-byte key gives "the public key must
        // be 32 bytes, not 33".
        if (publicKey.size() != PublicKeyBytes) {
            error = u"the public key must be %1 bytes, not %2"_s.arg(PublicKeyBytes).arg(publicKey.size());
            return nullptr;
        }
    }
    if (!LoadSodium().init) {
        error = LoadSodium().error;
        return nullptr;
    }
    // new, not make_unique, because the constructor is private.
    return std::unique_ptr<SignatureCheck>(new SignatureCheck(publicKeys));
}

void SignatureCheck::Reset()
{
    LoadSodium().init(&m_state->state);
}

void SignatureCheck::AddData(QByteArrayView data)
{
    LoadSodium().update(&m_state->state, reinterpret_cast<const unsigned char *>(data.data()),
        static_cast<unsigned long long>(data.size()));
}

bool SignatureCheck::VerifyState(const State &state, const QByteArray &signature) const
{
    // A signature of any other length fails before libsodium reads 64 bytes from it.
    if (signature.size() != SignatureBytes) {
        return false;
    }
    // The final step consumes the state: each key checks a copy of it.
    return std::any_of(m_publicKeys.begin(), m_publicKeys.end(), [&](const QByteArray &publicKey) {
        // The implicit copy duplicates the whole crypto_sign_state, so m_state, or the caller's
        // state, is still unfinished for the next key.
        State copy = state;
        // 0 means the signature is valid for this key; the first key that passes ends the search.
        return LoadSodium().finalVerify(&copy.state, reinterpret_cast<const unsigned char *>(signature.constData()),
                   reinterpret_cast<const unsigned char *>(publicKey.constData()))
            == 0;
    });
}

bool SignatureCheck::Verify(const QByteArray &signature)
{
    const bool valid = VerifyState(*m_state, signature);
    // Reset whatever the outcome, so the next stream starts empty.
    Reset();
    return valid;
}

bool SignatureCheck::VerifyMessage(QByteArrayView message, const QByteArray &signature) const
{
    // A state of its own, so the data fed to m_state is kept.
    State state;
    LoadSodium().init(&state.state);
    LoadSodium().update(&state.state, reinterpret_cast<const unsigned char *>(message.data()),
        static_cast<unsigned long long>(message.size()));
    return VerifyState(state, signature);
}

} // namespace Korvane::Client::Services::Update
