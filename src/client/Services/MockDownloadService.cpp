#include "MockDownloadService.h"

#include "Models/DownloadStatistics.h"

#include <QJSEngine>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services {

namespace {
// 2^63 as a double: tick counts from -2^63 up to (not including) this convert to qint64 exactly.
constexpr double MaxTimeSpanTicks = 9223372036854775808.0;
} // namespace

MockDownloadService::MockDownloadService()
    : MockDownloadService(Kit::CreateDispatcherTimer(), std::make_unique<Kit::SystemRandom>())
{
}

MockDownloadService::MockDownloadService(std::unique_ptr<Kit::IDispatcherTimer> timer,
                                         std::unique_ptr<Kit::IRandom> random)
    : m_statistics(std::make_unique<Models::DownloadStatistics>())
{
    // Views read the record but never own it.
    QJSEngine::setObjectOwnership(m_statistics.get(), QJSEngine::CppOwnership);
    m_statistics->SetVersion(u"11.2.6"_s);
    m_statistics->SetSpeed(0);
    m_statistics->SetRemaining(Kit::TimeSpan::Zero());
    m_statistics->SetTotalBytesToReceive(TotalBytes);
    m_statistics->SetBytesReceived(0);
    m_statistics->SetProgressPercentage(0);
    m_status = DownloadStatus::NotStarted;

    m_random = std::move(random);
    m_timer = std::move(timer);
    m_timer->SetInterval(Kit::TimeSpan::FromSeconds(1));
    m_tick = m_timer->Tick().Subscribe([this] { UpdateProgress(); });
}

MockDownloadService::~MockDownloadService() = default;

void MockDownloadService::Start()
{
    if (m_status == DownloadStatus::Downloading) {
        Pause();
        return;
    }
    m_timer->Start();
    ChangeStatus(DownloadStatus::Downloading);
}

void MockDownloadService::Pause()
{
    if (m_status != DownloadStatus::Downloading) {
        return;
    }
    m_timer->Stop();
    ChangeStatus(DownloadStatus::Paused);
    m_statistics->SetSpeed(0);
    m_progressChanged.Raise(m_statistics.get());
}

void MockDownloadService::Stop()
{
    m_timer->Stop();
    ChangeStatus(DownloadStatus::NotStarted);
    m_statistics->SetBytesReceived(0);
    m_statistics->SetProgressPercentage(0);
    m_statistics->SetSpeed(0);
    m_statistics->SetRemaining(Kit::TimeSpan::Zero());
    m_progressChanged.Raise(m_statistics.get());
}

void MockDownloadService::UpdateProgress()
{
    // Every write below notifies the record's listeners, and ProgressChanged calls the service's
    // subscribers; any of them may stop, pause or restart the download before the tick goes on.
    // So each step reads the record as it is at that moment instead of keeping earlier figures:
    // a Stop from a listener leaves BytesReceived at zero, and the tick then neither reports a
    // finished download nor undoes the Stop's status.
    Models::DownloadStatistics &statistics = *m_statistics;
    const qint64 chunk = m_random->Next(MinChunk, MaxChunk);

    statistics.SetBytesReceived(std::min(statistics.BytesReceived() + chunk, statistics.TotalBytesToReceive()));
    statistics.SetProgressPercentage(
        double(statistics.BytesReceived()) / double(statistics.TotalBytesToReceive()) * 100);

    // The configured interval, not a measured time.
    const double intervalSeconds = double(m_timer->Interval().Ticks()) / double(Kit::TimeSpan::TicksPerSecond);
    statistics.SetSpeed(double(chunk) / intervalSeconds / 1024 / 1024);

    const qint64 received = statistics.BytesReceived();
    const qint64 total = statistics.TotalBytesToReceive();
    if (received < total) {
        const double seconds = double(total - received) / (statistics.Speed() * 1024 * 1024);
        const double ticks = seconds * double(Kit::TimeSpan::TicksPerSecond);
        // The speed is the chunk just drawn unless a listener reset it (a Stop sets it to 0):
        // with no speed there is no time left to tell, and the last one stays.
        if (ticks >= -MaxTimeSpanTicks && ticks < MaxTimeSpanTicks) {
            statistics.SetRemaining(Kit::TimeSpan(qint64(ticks)));
        }
    } else {
        statistics.SetRemaining(Kit::TimeSpan::Zero());
    }

    m_progressChanged.Raise(m_statistics.get());

    if (statistics.BytesReceived() >= statistics.TotalBytesToReceive()) {
        m_timer->Stop();
        ChangeStatus(DownloadStatus::Completed);
        m_downloadCompleted.Raise();
    }
}

void MockDownloadService::ChangeStatus(DownloadStatus status)
{
    if (m_status == status) {
        return;
    }
    m_status = status;
    m_statusChanged.Raise(status);
}

} // namespace Korvane::Client::Services
