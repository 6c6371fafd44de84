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
    // Whether there is nothing to download: the update offered (the statistics' version) is not
    // newer than the version installed. Changes with the message, whose event announces it.
    [[nodiscard]] virtual bool UpToDate() const { return false; }
    // The installed version's text the update was compared with; empty when there was none.
    [[nodiscard]] virtual QString InstalledVersion() const { return {}; }
};

} // namespace Korvane::Client::Services
