/*
 * Mirrors the download on the desktop shell. The constructor subscribes to progress, status and
 * completion events; the first two redraw the task-bar progress through ShowProgress, and
 * completion may raise a desktop notification through OnDownloadCompleted. The subscriptions live
 * as long as the object.
 */
#include "DesktopIntegration.h"

#include "ClientVersion.h"
#include "Models/DownloadStatistics.h"
#include "Platform/DesktopShell.h"
#include "Platform/FileManager.h"
#include "Services/IDownloadResult.h"
#include "Services/IDownloadService.h"
#include "ViewModels/MainViewViewModel.h"

#include <Kit/TopLevel/WindowNotificationManager.h>

#include <QWindow>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

using Services::DownloadStatus;

DesktopIntegration::DesktopIntegration(
    std::shared_ptr<Services::IDownloadService> download, std::function<QWindow *()> mainWindow)
    : m_download(std::move(download))
    , m_mainWindow(std::move(mainWindow))
    , m_shell(Platform::CreateDesktopShell(u"Korvane Client"_s, QString::fromLatin1(ClientDesktopFileName)))
{
    // Without a shell no subscription is made, so ShowProgress and OnDownloadCompleted never run
    // against a null shell.
    if (!m_shell) {
        return;
    }
    m_progressChanged = m_download->ProgressChanged().Subscribe([this](Models::DownloadStatistics *) { ShowProgress(); });
    m_statusChanged = m_download->StatusChanged().Subscribe([this](DownloadStatus) { ShowProgress(); });
    m_downloadCompleted = m_download->DownloadCompleted().Subscribe([this] { OnDownloadCompleted(); });
    // Shows the current state at once instead of waiting for the first event.
    ShowProgress();
}

DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::ShowProgress()
{
    const Models::DownloadStatistics *statistics = m_download->Statistics();
    // The shell takes a fraction, so a percentage of 42.5 becomes 0.425.
    const double fraction = statistics ? statistics->ProgressPercentage() / 100.0 : 0.0;
    // With no statistics the state counts as NotStarted, which clears any progress shown.
    switch (statistics ? m_download->Status() : DownloadStatus::NotStarted) {
    case DownloadStatus::Downloading:
        m_shell->SetProgress(fraction);
        break;
    case DownloadStatus::Paused:
        m_shell->SetPausedProgress(fraction);
        break;
    case DownloadStatus::Failed:
        m_shell->SetFailedProgress(fraction);
        break;
    case DownloadStatus::NotStarted:
    case DownloadStatus::Completed:
        m_shell->ClearProgress();
        break;
    }
}

void DesktopIntegration::OnDownloadCompleted()
{
    const QWindow *window = m_mainWindow ? m_mainWindow() : nullptr;
    // An active window shows the toast itself, so no desktop notification is raised.
    if (window && window->isActive()) {
        return;
    }
    const Kit::Notification toast = ViewModels::MainViewViewModel::CompletionNotification(m_download->Statistics());
    // Only a download that also implements IDownloadResult can name a saved file; the path is
    // copied into the "Open folder" action.
    const auto *result = dynamic_cast<const Services::IDownloadResult *>(m_download.get());
    if (const QString file = result ? result->SavedFilePath() : QString(); !file.isEmpty()) {
        m_shell->NotifyFileSaved(toast.Title, toast.Message, [file] { Platform::OpenContainingFolder(file); });
    } else {
        m_shell->NotifyTransferComplete(toast.Title, toast.Message);
    }
}

} // namespace Korvane::Client
