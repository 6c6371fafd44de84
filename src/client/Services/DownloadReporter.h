#pragma once

#include "DownloadStatus.h"

#include <Kit/Core/Event.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace Korvane::Client::Services {

class IDownloadService;

// The process's exit codes for a real download, so that whoever launched the program can tell
// how it went.
namespace ExitCode {
// The update's file is in place: downloaded now, or already there.
inline constexpr int Completed = 0;
// The feed, the transfer or a check of the file failed.
inline constexpr int Failed = 1;
// The command line was not understood.
inline constexpr int Usage = 2;
// The feed offers no version newer than the one installed: nothing was downloaded.
inline constexpr int UpToDate = 3;
// The program ended before the download did (its window closed, or the download was stopped).
inline constexpr int Cancelled = 4;
} // namespace ExitCode

// Tells a caller how a download goes, from the service's own events: one line on standard
// error for each change of status,
//
//     korvane-client: downloading 12.0.1
//     korvane-client: paused at 5242880 of 10485760 bytes
//     korvane-client: completed: /home/user/Downloads/korvane-12.0.1.tar.xz
//     korvane-client: failed: the SHA-256 differs
//
// and, when asked, one JSON object a line on standard output for every tick of the figures and
// every change of status (the status's name, or "UpToDate"; the speed's bytes per second; the
// whole seconds left):
//
//     {"bytesPerSecond":2097152,"bytesReceived":2097152,"message":"…","percentage":20,
//      "secondsLeft":4,"status":"Downloading","totalBytes":10485760,"version":"12.0.1"}
//
// Text from the feed or the network is written without control or bidirectional-formatting
// characters, so it can neither drive a terminal nor disguise itself.
class DownloadReporter
{
public:
    // Receives one finished line, newline included.
    using Sink = std::function<void(const QByteArray &line)>;

    struct Options
    {
        // The name the lines start with.
        QString program = QStringLiteral("korvane-client");
        // Writes the JSON lines to `progress`.
        bool jsonProgress = false;
    };

    DownloadReporter(IDownloadService &service, Options options, Sink errorLines, Sink progressLines);
    // Writes an end still waiting for its line.
    ~DownloadReporter();
    DownloadReporter(const DownloadReporter &) = delete;
    DownloadReporter &operator=(const DownloadReporter &) = delete;

    // The feed's version `offered` is not newer than `current`, the one installed: nothing is
    // downloaded, and the program ends with ExitCode::UpToDate.
    void ReportUpToDate(const QString &offered, const QString &current);

    // The exit code for the download as it stands.
    [[nodiscard]] int ExitCode() const;

    // `text` as one line of plain text: control and bidirectional-formatting characters dropped
    // (line breaks and tabs become spaces), at most `limit` characters.
    [[nodiscard]] static QString PlainLine(const QString &text, qsizetype limit = 1000);

private:
    void OnStatusChanged(DownloadStatus status);
    // Writes the line (and JSON) of a download's end once the service has said all about it.
    void WriteEnd();
    void WriteError(const QString &text);
    void WriteProgress(const QString &status);
    [[nodiscard]] QString Version() const;

    IDownloadService &m_service;
    Options m_options;
    Sink m_errorLines;
    Sink m_progressLines;
    bool m_upToDate = false;
    // An end (Completed or Failed) whose line waits for the service's last word on it: a service
    // may change its message after its status, and it raises DownloadCompleted after both.
    std::optional<DownloadStatus> m_pendingEnd;
    std::vector<Kit::Subscription> m_subscriptions;
};

} // namespace Korvane::Client::Services
