#include "DownloadServiceBase.h"

#include "Models/DownloadStatistics.h"

#include <QJSEngine>

namespace Korvane::Client::Services {

namespace {
// 2^63 as a double: tick counts from -2^63 up to (not including) this convert to qint64 exactly.
constexpr double MaxTimeSpanTicks = 9223372036854775808.0;
constexpr double BytesPerMiB = 1024.0 * 1024.0;
} // namespace

DownloadServiceBase::DownloadServiceBase()
    : m_statistics(std::make_unique<Models::DownloadStatistics>())
{
    // Views read the record but never own it.
    QJSEngine::setObjectOwnership(m_statistics.get(), QJSEngine::CppOwnership);
}

DownloadServiceBase::~DownloadServiceBase() = default;

void DownloadServiceBase::SetInitialState(DownloadStatus status, const QString &message)
{
    m_status = status;
    m_message = message;
}

void DownloadServiceBase::ChangeStatus(DownloadStatus status)
{
    if (m_status == status) {
        return;
    }
    m_status = status;
    ++m_statusChanges;
    m_statusChanged.Raise(status);
}

void DownloadServiceBase::SetMessage(const QString &message)
{
    if (m_message == message) {
        return;
    }
    m_message = message;
    m_messageChanged.Raise(message);
}

void DownloadServiceBase::SetFigures(qint64 bytesReceived, double bytesPerSecond)
{
    Models::DownloadStatistics &statistics = *m_statistics;
    statistics.SetBytesReceived(bytesReceived);
    statistics.SetProgressPercentage(
        double(statistics.BytesReceived()) / double(statistics.TotalBytesToReceive()) * 100);
    statistics.SetSpeed(bytesPerSecond / 1024 / 1024);
    UpdateTimeLeft();
}

void DownloadServiceBase::UpdateTimeLeft()
{
    Models::DownloadStatistics &statistics = *m_statistics;
    const qint64 received = statistics.BytesReceived();
    const qint64 total = statistics.TotalBytesToReceive();
    if (received >= total) {
        statistics.SetRemaining(Kit::TimeSpan::Zero());
        return;
    }
    // The speed is in MiB a second; scaling it back by a power of two is exact, so a speed set
    // from a byte rate gives that rate again.
    const double seconds = double(total - received) / (statistics.Speed() * BytesPerMiB);
    const double ticks = seconds * double(Kit::TimeSpan::TicksPerSecond);
    // No speed (a pause, or a listener's reset) gives no time to tell: the last one stays.
    if (ticks >= -MaxTimeSpanTicks && ticks < MaxTimeSpanTicks) {
        statistics.SetRemaining(Kit::TimeSpan(qint64(ticks)));
    }
}

void DownloadServiceBase::ResetFigures()
{
    m_statistics->SetBytesReceived(0);
    m_statistics->SetProgressPercentage(0);
    m_statistics->SetSpeed(0);
    m_statistics->SetRemaining(Kit::TimeSpan::Zero());
    RaiseProgressChanged();
}

} // namespace Korvane::Client::Services
