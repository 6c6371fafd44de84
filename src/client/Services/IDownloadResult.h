#pragma once

#include <QString>

namespace Korvane::Client::Services {

// What a download that writes a file can say about its end, beyond its status and message line:
// where the file went and why it failed, each without the words around it. A download service
// offers it besides IDownloadService when it has a file to report.
class IDownloadResult
{
public:
    virtual ~IDownloadResult() = default;

    // The finished file's path once Completed; empty otherwise.
    [[nodiscard]] virtual QString SavedFilePath() const = 0;
    // Why the download failed ("the SHA-256 differs"), once Failed; empty otherwise.
    [[nodiscard]] virtual QString FailureReason() const = 0;
};

} // namespace Korvane::Client::Services
