#pragma once

#include <QtGlobal>

#include <chrono>
#include <deque>

namespace Korvane::Client::Services::Update {

// The speed of a transfer averaged over its last few seconds, so that one late or large chunk
// does not make the figure jump.
class TransferRate
{
public:
    using Clock = std::chrono::milliseconds;

    explicit TransferRate(Clock window = std::chrono::seconds(5));

    // Starts again from `bytes` at `now`: what came before (a pause, a restart) does not count.
    void Reset(Clock now, qint64 bytes);
    // `bytes` is the running total at `now`; times never go back.
    void Add(Clock now, qint64 bytes);
    // Bytes per second over the samples in the window; 0 before a second sample.
    [[nodiscard]] double BytesPerSecond() const;

private:
    struct Sample
    {
        Clock time;
        qint64 bytes;
    };
    Clock m_window;
    std::deque<Sample> m_samples;
};

} // namespace Korvane::Client::Services::Update
