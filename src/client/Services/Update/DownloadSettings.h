#pragma once

#include "UpdateFeed.h"

#include <chrono>
#include <vector>

namespace Korvane::Client::Services::Update {

// What a real download needs to know besides its feed.
struct DownloadSettings
{
    UpdateFeed feed;
    // Where the finished file goes; created when missing.
    QString outputDirectory;
    // A transfer that brings no byte for this long fails.
    std::chrono::milliseconds stallTimeout = std::chrono::seconds(30);
    // A lost connection is tried again after each of these delays in turn, then the download fails.
    // A lost connection that brought no byte beyond the furthest point so far uses one of them.
    std::vector<std::chrono::milliseconds> retryDelays
        = { std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4) };
    // Requests per Start, the first one included, however much each brought.
    int maxAttempts = 20;
    // A transfer that averages less than this over `rateWindow` fails, however steadily it drips.
    qint64 minimumBytesPerSecond = 1024;
    std::chrono::milliseconds rateWindow = std::chrono::seconds(60);
};

} // namespace Korvane::Client::Services::Update
