#include "MockDownloadService.h"

#include "Models/DownloadStatistics.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services {

MockDownloadService::MockDownloadService()
    : MockDownloadService(Kit::CreateDispatcherTimer(), std::make_unique<Kit::SystemRandom>())
{
}

MockDownloadService::MockDownloadService(std::unique_ptr<Kit::IDispatcherTimer> timer,
                                         std::unique_ptr<Kit::IRandom> random)
{
    Models::DownloadStatistics &statistics = Figures();
    statistics.SetVersion(u"11.2.6"_s);
    statistics.SetSpeed(0);
    statistics.SetRemaining(Kit::TimeSpan::Zero());
    statistics.SetTotalBytesToReceive(TotalBytes);
    statistics.SetBytesReceived(0);
    statistics.SetProgressPercentage(0);
    SetInitialState(DownloadStatus::NotStarted, {});

    m_random = std::move(random);
    m_timer = std::move(timer);
    m_timer->SetInterval(Kit::TimeSpan::FromSeconds(1));
    m_tick = m_timer->Tick().Subscribe([this] { UpdateProgress(); });
}

MockDownloadService::~MockDownloadService() = default;

void MockDownloadService::Start()
{
    if (Status() == DownloadStatus::Downloading) {
        Pause();
        return;
    }
    m_timer->Start();
    ChangeStatus(DownloadStatus::Downloading);
}

void MockDownloadService::Pause()
{
    if (Status() != DownloadStatus::Downloading) {
        return;
    }
    m_timer->Stop();
    ChangeStatus(DownloadStatus::Paused);
    Figures().SetSpeed(0);
    RaiseProgressChanged();
}

void MockDownloadService::Stop()
{
    m_timer->Stop();
    ChangeStatus(DownloadStatus::NotStarted);
    ResetFigures();
}

void MockDownloadService::UpdateProgress()
{
    // Every write to the record notifies its listeners, and ProgressChanged calls the service's
    // subscribers; any of them may stop, pause or restart the download before the tick goes on.
    // So each step reads the record as it is at that moment instead of keeping earlier figures:
    // a Stop from a listener leaves BytesReceived at zero, and the tick then neither reports a
    // finished download nor undoes the Stop's status.
    const Models::DownloadStatistics &statistics = Figures();
    const qint64 chunk = m_random->Next(MinChunk, MaxChunk);
    // The configured interval, not a measured time.
    const double intervalSeconds = double(m_timer->Interval().Ticks()) / double(Kit::TimeSpan::TicksPerSecond);
    SetFigures(std::min(statistics.BytesReceived() + chunk, statistics.TotalBytesToReceive()),
        double(chunk) / intervalSeconds);

    RaiseProgressChanged();

    if (statistics.BytesReceived() >= statistics.TotalBytesToReceive()) {
        m_timer->Stop();
        ChangeStatus(DownloadStatus::Completed);
        RaiseDownloadCompleted();
    }
}

} // namespace Korvane::Client::Services
