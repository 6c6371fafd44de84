#pragma once

#include "UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace Korvane::Client::Services::Update {

class HttpDownloadService;

// Where a real download comes from, as the command line names it.
struct UpdateSource
{
    // An http, https or file URL, or a local path.
    QString feed;
    // An Ed25519 public key (32 bytes) whose signature the file and the feed may carry, besides
    // the key built in at configure time, if any; with either, a signature is mandatory.
    QByteArray publicKey;
    // Where the finished file goes; empty for the user's download directory.
    QString outputDirectory;
};

// The key built in at configure time (KORVANE_UPDATE_PUBLIC_KEY, base64); empty when there is none.
[[nodiscard]] QByteArray BuiltInPublicKey();

// The download `source` names, with its feed read and checked; null, with one line in `error`,
// when the feed cannot be read or the key cannot be used.
[[nodiscard]] std::shared_ptr<HttpDownloadService> CreateUpdateDownload(const UpdateSource &source, QString &error);
// The download of the file `feed` (read from `source`'s feed) names; null, with one line in
// `error`, when the key cannot be used.
[[nodiscard]] std::shared_ptr<HttpDownloadService> CreateUpdateDownload(
    const UpdateSource &source, UpdateFeed feed, QString &error);

} // namespace Korvane::Client::Services::Update
