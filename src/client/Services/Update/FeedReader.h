#pragma once

#include "UpdateFeed.h"

#include <chrono>
#include <optional>

namespace Korvane::Client::Services::Update {

// Reads an update feed from an http, https or file URL, or a local path, before the window
// exists: an http transfer (a FeedRequest) runs in a local event loop, for at most `timeout` in
// all; a local feed must be a regular file. Either is read up to a bound (MaxFeedBytes). On
// failure, null and `error` holds one line that names the feed and the reason.
[[nodiscard]] std::optional<UpdateFeed> ReadUpdateFeed(
    const QString &location, QString &error, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// A feed is a few hundred bytes; anything far larger is not one.
constexpr qint64 MaxFeedBytes = 1024 * 1024;

// The feed in the answer from `url` (after redirects) for `location`: its bytes, or why there are
// none (`reason`). On failure, null and `error` holds one line that names the feed and the reason.
[[nodiscard]] std::optional<UpdateFeed> FeedFromAnswer(const QString &location,
    const std::optional<QByteArray> &bytes, const QUrl &url, QString reason, QString &error);

// The URL that a feed location names: http, https and file URLs as they are, anything else a
// local path (relative to the working directory).
[[nodiscard]] QUrl FeedUrl(const QString &location);

} // namespace Korvane::Client::Services::Update
