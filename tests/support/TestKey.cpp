/*
 * Makes a fresh Ed25519 key pair per object and signs through libsodium's multi-part API, which
 * yields prehashed Ed25519ph signatures. SignFeed fills both signatures an update feed carries,
 * and Check turns the public key into the program's own signature check.
 */
#include "TestKey.h"

#include <QString>
#include <QtGlobal>

#include <sodium.h>

namespace Korvane::Testing {

using Client::Services::Update::SignatureCheck;
using Client::Services::Update::UpdateFeed;

TestKey::TestKey()
    : publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized)
    , secretKey(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized)
{
    // libsodium must be initialised before any key is made; a failure ends the whole test run.
    if (sodium_init() < 0) {
        qFatal("libsodium failed to initialise");
    }
    crypto_sign_keypair(
        reinterpret_cast<unsigned char *>(publicKey.data()), reinterpret_cast<unsigned char *>(secretKey.data()));
}

QByteArray TestKey::Sign(const QByteArray &bytes) const
{
    crypto_sign_state state;
    // The init, update and final steps hash the bytes first, so these signatures differ from
    // single-shot signatures over the same bytes.
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char *>(bytes.constData()),
        static_cast<unsigned long long>(bytes.size()));
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char *>(signature.data()), nullptr,
        reinterpret_cast<const unsigned char *>(secretKey.constData()));
    return signature;
}

void TestKey::SignFeed(UpdateFeed &feed, const QByteArray &payload) const
{
    feed.signature = Sign(payload);
    // The file's signature is stored first, so the canonical form signed next is taken from the
    // feed with that signature already set.
    feed.feedSignature = Sign(feed.CanonicalForm());
}

std::unique_ptr<SignatureCheck> TestKey::Check() const
{
    QString error;
    auto check = SignatureCheck::Create(publicKey, error);
    if (!check) {
        qFatal("%s", qPrintable(error));
    }
    return check;
}

} // namespace Korvane::Testing
