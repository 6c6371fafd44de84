#pragma once

#include "DownloadStatus.h"

#include <Kit/Core/Event.h>

#include <QString>

namespace Korvane::Client::Models {
class DownloadStatistics;
}

namespace Korvane::Client::Services {

// Drives a download and reports its progress. Events carry only their payload and are raised
// synchronously, in subscription order; operations that do not apply are ignored.
class IDownloadService
{
public:
    virtual ~IDownloadService() = default;

    // The figures were updated (or reset); carries the record.
    [[nodiscard]] virtual Kit::Event<Models::DownloadStatistics *> &ProgressChanged() = 0;
    // The status changed; carries the new status.
    [[nodiscard]] virtual Kit::Event<DownloadStatus> &StatusChanged() = 0;
    // The download reached its total.
    [[nodiscard]] virtual Kit::Event<> &DownloadCompleted() = 0;
    // The message changed; carries the new one.
    [[nodiscard]] virtual Kit::Event<QString> &MessageChanged() = 0;

    // The service's one record, the same for its whole life.
    [[nodiscard]] virtual Models::DownloadStatistics *Statistics() const = 0;
    [[nodiscard]] virtual DownloadStatus Status() const = 0;
    // A line for the user about the download: where the file went, why it failed. Empty when
    // the service has nothing to say (the simulated download never has).
    [[nodiscard]] virtual QString Message() const = 0;

    // Whether Start applies at all just now, whatever the status: false while the download is
    // still being prepared (its update being checked) or has nothing to fetch. It changes only
    // together with the status or the message, whose events announce it.
    [[nodiscard]] virtual bool CanStart() const { return true; }

    // Starts or resumes; while downloading, pauses.
    virtual void Start() = 0;
    // Pauses a running download.
    virtual void Pause() = 0;
    // Stops and resets the figures.
    virtual void Stop() = 0;
};

} // namespace Korvane::Client::Services
