#pragma once

#include "DownloadServiceBase.h"

#include <Kit/Timing/DispatcherTimer.h>
#include <Kit/Core/Random.h>

#include <memory>

namespace Korvane::Client::Services {

// A simulated download of version "11.2.6", 10 MiB: every second a random 2 to 3 MiB arrive,
// until the total is reached (on the fourth or fifth tick). It has no message: MessageChanged is
// never raised.
class MockDownloadService final : public DownloadServiceBase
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

    void Start() override;
    void Pause() override;
    void Stop() override;

private:
    // The timer's tick: one chunk arrives.
    void UpdateProgress();

    std::unique_ptr<Kit::IRandom> m_random;
    std::unique_ptr<Kit::IDispatcherTimer> m_timer;
    Kit::Subscription m_tick;
};

} // namespace Korvane::Client::Services
