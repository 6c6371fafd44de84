#include "MockDownloadService.h"

#include "Models/DownloadStatistics.h"

#include <QJSEngine>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services {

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
    Models::DownloadStatistics &statistics = *m_statistics;
    const qint64 chunk = m_random->Next(MinChunk, MaxChunk);
    const qint64 total = statistics.TotalBytesToReceive();

    statistics.SetBytesReceived(std::min(statistics.BytesReceived() + chunk, total));
    const qint64 received = statistics.BytesReceived();
    statistics.SetProgressPercentage(double(received) / double(total) * 100);

    // The configured interval, not a measured time.
    const double intervalSeconds = double(m_timer->Interval().Ticks()) / double(Kit::TimeSpan::TicksPerSecond);
    statistics.SetSpeed(double(chunk) / intervalSeconds / 1024 / 1024);

    if (received < total) {
        const double seconds = double(total - received) / (statistics.Speed() * 1024 * 1024);
        statistics.SetRemaining(Kit::TimeSpan(qint64(seconds * double(Kit::TimeSpan::TicksPerSecond))));
    } else {
        statistics.SetRemaining(Kit::TimeSpan::Zero());
    }

    m_progressChanged.Raise(m_statistics.get());

    if (received >= total) {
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
