#include "TransferRate.h"

namespace Korvane::Client::Services::Update {

TransferRate::TransferRate(Clock window)
    : m_window(window)
{
}

void TransferRate::Reset(Clock now, qint64 bytes)
{
    m_samples.clear();
    m_samples.push_back({ now, bytes });
}

void TransferRate::Add(Clock now, qint64 bytes)
{
    m_samples.push_back({ now, bytes });
    // Keep the newest sample that is at least a window old: the average spans the whole window.
    while (m_samples.size() > 2 && m_samples[1].time <= now - m_window) {
        m_samples.pop_front();
    }
}

double TransferRate::BytesPerSecond() const
{
    if (m_samples.size() < 2) {
        return 0;
    }
    const Sample &first = m_samples.front();
    const Sample &last = m_samples.back();
    const auto elapsed = last.time - first.time;
    if (elapsed <= Clock::zero()) {
        return 0;
    }
    return double(last.bytes - first.bytes) * 1000.0 / double(elapsed.count());
}

} // namespace Korvane::Client::Services::Update
