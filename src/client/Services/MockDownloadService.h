#pragma once

#include "IDownloadService.h"

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Core/Random.h>

#include <memory>

namespace Korvane::Client::Services {

// A simulated download of version "11.2.6", 10 MiB: every second a random 2 to 3 MiB arrive,
// until the total is reached (on the fourth or fifth tick).
class MockDownloadService final : public IDownloadService
{
public:
    static constexpr qint64 TotalBytes = 10 * 1024 * 1024;
    static constexpr qint64 MinChunk = 0x200000; // inclusive
    static constexpr qint64 MaxChunk = 0x300000; // exclusive

    // The program's service: a user-interface-thread timer and a system-seeded random source.
    MockDownloadService();
    // The same with the given timer and random source (tests).
    MockDownloadService(std::unique_ptr<Kit::IDispatcherTimer> timer, std::unique_ptr<Kit::IRandom> random);
    ~MockDownloadService() override;

    [[nodiscard]] Kit::Event<Models::DownloadStatistics *> &ProgressChanged() override { return m_progressChanged; }
    [[nodiscard]] Kit::Event<DownloadStatus> &StatusChanged() override { return m_statusChanged; }
    [[nodiscard]] Kit::Event<> &DownloadCompleted() override { return m_downloadCompleted; }
    // Never raised: the simulated download has no message.
    [[nodiscard]] Kit::Event<QString> &MessageChanged() override { return m_messageChanged; }

    [[nodiscard]] Models::DownloadStatistics *Statistics() const override { return m_statistics.get(); }
    [[nodiscard]] DownloadStatus Status() const override { return m_status; }
    [[nodiscard]] QString Message() const override { return {}; }

    void Start() override;
    void Pause() override;
    void Stop() override;

private:
    // The timer's tick: one chunk arrives.
    void UpdateProgress();
    void ChangeStatus(DownloadStatus status);

    Kit::Event<Models::DownloadStatistics *> m_progressChanged;
    Kit::Event<DownloadStatus> m_statusChanged;
    Kit::Event<> m_downloadCompleted;
    Kit::Event<QString> m_messageChanged;
    std::unique_ptr<Models::DownloadStatistics> m_statistics;
    DownloadStatus m_status = DownloadStatus::NotStarted;
    std::unique_ptr<Kit::IRandom> m_random;
    std::unique_ptr<Kit::IDispatcherTimer> m_timer;
    Kit::Subscription m_tick;
};

} // namespace Korvane::Client::Services
