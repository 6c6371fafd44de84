#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace Korvane::Client::Services::Update {

// What an update feed names: a version and the one file that brings it.
//
//     { "version": "11.3.0", "url": "korvane-11.3.0.tar.xz", "size": 123456,
//       "sha256": "<64 hex digits>", "signature": "<base64 of a 64-byte Ed25519ph signature>" }
//
// "url" is resolved against the feed's own URL and must be http or https; "signature" is
// optional.
struct UpdateFeed
{
    QString version;
    QUrl fileUrl;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
    QByteArray signature; // 64 bytes, or empty when the feed carries none

    // The feed in `json`, read from `feedUrl`; on failure, null and `error` says why.
    [[nodiscard]] static std::optional<UpdateFeed> Parse(const QByteArray &json, const QUrl &feedUrl, QString &error);
};

} // namespace Korvane::Client::Services::Update
