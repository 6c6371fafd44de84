#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Korvane::Client::Services::Update {

// What an update feed names: a version and the one file that brings it.
//
//     { "version": "11.3.0", "url": "korvane-11.3.0.tar.xz", "size": 123456,
//       "sha256": "<64 hex digits>", "signature": "<base64 of a 64-byte Ed25519ph signature>",
//       "feedSignature": "<base64 of a 64-byte Ed25519ph signature of CanonicalForm()>" }
//
// "url" is resolved against the feed's own URL and must be http or https; "signature" (of the
// file's bytes) and "feedSignature" (of what the feed says about the file, so that an old or
// another signed file cannot be offered under a new version) are optional here; a download with
// a public key requires both.
struct UpdateFeed
{
    QString version;
    QUrl fileUrl;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    QByteArray signature; // 64 bytes, or empty when the feed carries none
    QByteArray feedSignature; // 64 bytes, or empty when the feed carries none
    // "url" as the feed writes it, before it is resolved.
    QString urlText;

    // What "feedSignature" signs, in UTF-8, each line ending in "\n":
    //     korvane-feed 1
    //     <version>
    //     <url as written in the feed>
    //     <size in decimal>
    //     <sha256 in lower-case hex>
    [[nodiscard]] QByteArray CanonicalForm() const;

    // The feed in `json`, read from `feedUrl`; on failure, null and `error` says why.
    [[nodiscard]] static std::optional<UpdateFeed> Parse(const QByteArray &json, const QUrl &feedUrl, QString &error);
};

} // namespace Korvane::Client::Services::Update
