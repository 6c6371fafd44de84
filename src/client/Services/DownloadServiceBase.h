#pragma once

#include "IDownloadService.h"

#include <memory>

namespace Korvane::Client::Services {

// What every download service has in common: the four events, the one statistics record, the
// status and the message line, and the arithmetic that turns bytes and a rate into figures. A
// service supplies only how the bytes arrive and when its status moves; it changes status,
// message and figures through the helpers here, so that all services notify in one order.
class DownloadServiceBase : public IDownloadService
{
public:
    ~DownloadServiceBase() override;
    DownloadServiceBase(const DownloadServiceBase &) = delete;
    DownloadServiceBase &operator=(const DownloadServiceBase &) = delete;

    [[nodiscard]] Kit::Event<Models::DownloadStatistics *> &ProgressChanged() final { return m_progressChanged; }
    [[nodiscard]] Kit::Event<DownloadStatus> &StatusChanged() final { return m_statusChanged; }
    [[nodiscard]] Kit::Event<> &DownloadCompleted() final { return m_downloadCompleted; }
    [[nodiscard]] Kit::Event<QString> &MessageChanged() final { return m_messageChanged; }

    [[nodiscard]] Models::DownloadStatistics *Statistics() const final { return m_statistics.get(); }
    [[nodiscard]] DownloadStatus Status() const final { return m_status; }
    [[nodiscard]] QString Message() const final { return m_message; }

protected:
    // Makes the record, with every figure at its default, and the status NotStarted.
    DownloadServiceBase();

    [[nodiscard]] Models::DownloadStatistics &Figures() const { return *m_statistics; }

    // The state the service begins in, stored without an event: nobody listens yet.
    void SetInitialState(DownloadStatus status, const QString &message);

    // Stores a new status and raises StatusChanged; nothing when it is the current one.
    void ChangeStatus(DownloadStatus status);
    // Counts every change of the status. Subscribers run inside the events a service raises and
    // may stop, pause or restart the download there; a service that compares the count before
    // and after an event knows whether they did, and then leaves them the last word.
    [[nodiscard]] quint64 StatusChanges() const { return m_statusChanges; }
    // Stores a new message and raises MessageChanged; nothing when it is the current one.
    void SetMessage(const QString &message);

    // Writes bytes received, percentage, speed and time left, in that order, through the record's
    // setters; raises nothing of the service's own. Each step reads the record as it is then, so
    // that a listener of one figure that resets the download is not undone by the next.
    void SetFigures(qint64 bytesReceived, double bytesPerSecond);
    // The time left from the record's figures: zero once every byte is there; otherwise the bytes
    // left at the record's speed, truncated to whole ticks. With no speed (or one that makes the
    // time too long to tell) the last time left stays.
    void UpdateTimeLeft();
    // Bytes, percentage, speed and time left back to zero, in that order, then ProgressChanged.
    void ResetFigures();

    void RaiseProgressChanged() { m_progressChanged.Raise(m_statistics.get()); }
    void RaiseDownloadCompleted() { m_downloadCompleted.Raise(); }

private:
    Kit::Event<Models::DownloadStatistics *> m_progressChanged;
    Kit::Event<DownloadStatus> m_statusChanged;
    Kit::Event<> m_downloadCompleted;
    Kit::Event<QString> m_messageChanged;
    std::unique_ptr<Models::DownloadStatistics> m_statistics;
    DownloadStatus m_status = DownloadStatus::NotStarted;
    quint64 m_statusChanges = 0;
    QString m_message;
};

} // namespace Korvane::Client::Services
