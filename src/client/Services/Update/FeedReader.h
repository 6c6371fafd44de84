#pragma once

#include "UpdateFeed.h"

#include <chrono>
#include <optional>

namespace Korvane::Client::Services::Update {

// Reads an update feed from an http, https or file URL, or a local path, before the window
// exists: an http transfer runs in a local event loop, for at most `timeout` in all; a local
// feed must be a regular file. Either is read up to a bound (1 MiB). On failure, null and
// `error` holds one line that names the feed and the reason.
[[nodiscard]] std::optional<UpdateFeed> ReadUpdateFeed(
    const QString &location, QString &error, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// The URL that a feed location names: http, https and file URLs as they are, anything else a
// local path (relative to the working directory).
[[nodiscard]] QUrl FeedUrl(const QString &location);

} // namespace Korvane::Client::Services::Update
