#pragma once

#include <Services/Update/SignatureCheck.h>
#include <Services/Update/UpdateFeed.h>

#include <QByteArray>

#include <memory>

namespace Korvane::Testing {

// A new Ed25519 key pair that makes Ed25519ph signatures, as a publisher's would.
struct TestKey
{
    QByteArray publicKey;
    QByteArray secretKey;

    TestKey();

    [[nodiscard]] QByteArray Sign(const QByteArray &bytes) const;
    // Both of the feed's signatures: of the file's bytes and of the feed's canonical form.
    void SignFeed(Client::Services::Update::UpdateFeed &feed, const QByteArray &payload) const;
    // The check that accepts this key's signatures.
    [[nodiscard]] std::unique_ptr<Client::Services::Update::SignatureCheck> Check() const;
};

} // namespace Korvane::Testing
