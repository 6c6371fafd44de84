#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

namespace Korvane::Client::Services::Update {

// Checks an Ed25519ph signature (RFC 8032's pre-hashed Ed25519, libsodium's multi-part
// crypto_sign_init / _update / _final_*) over data fed to it piece by piece, so a file is
// checked while it streams by and never held whole. libsodium is loaded on first use, so a
// program that checks no signature never maps it.
class SignatureCheck
{
public:
    static constexpr qsizetype PublicKeyBytes = 32;
    static constexpr qsizetype SignatureBytes = 64;

    // A check against `publicKey` (32 bytes); null, with `error` set, when the key has another
    // size or libsodium cannot be loaded.
    [[nodiscard]] static std::unique_ptr<SignatureCheck> Create(const QByteArray &publicKey, QString &error);
    // A check that a signature by any one of `publicKeys` passes.
    [[nodiscard]] static std::unique_ptr<SignatureCheck> Create(const QList<QByteArray> &publicKeys, QString &error);
    ~SignatureCheck();

    // Forgets the data fed so far.
    void Reset();
    void AddData(QByteArrayView data);
    // Whether `signature` signs the data fed since the last Reset; the data is forgotten.
    [[nodiscard]] bool Verify(const QByteArray &signature);
    // Whether `signature` signs `message`, leaving the data fed so far as it is.
    [[nodiscard]] bool VerifyMessage(QByteArrayView message, const QByteArray &signature) const;

private:
    struct State;
    explicit SignatureCheck(QList<QByteArray> publicKeys);
    [[nodiscard]] bool VerifyState(const State &state, const QByteArray &signature) const;

    QList<QByteArray> m_publicKeys;
    std::unique_ptr<State> m_state;
};

} // namespace Korvane::Client::Services::Update
