#pragma once

#include <Kit/Core/ObservableObject.h>
#include <Kit/Formats/TimeSpan.h>

#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Client::Models {

// The observable record of one download's figures. The download service owns the one instance
// and writes every figure through the setters; views follow the figures through the change
// notifications. Nothing is validated: any value is stored as given.
class DownloadStatistics : public Korvane::Kit::ObservableObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the download service")
    Q_PROPERTY(QVariant Version READ Version NOTIFY VersionChanged FINAL)
    Q_PROPERTY(double Speed READ Speed NOTIFY SpeedChanged FINAL)
    Q_PROPERTY(Korvane::Kit::TimeSpan Remaining READ Remaining NOTIFY RemainingChanged FINAL)
    Q_PROPERTY(qint64 TotalBytesToReceive READ TotalBytesToReceive NOTIFY TotalBytesToReceiveChanged FINAL)
    Q_PROPERTY(double TotalBytesToReceiveInMB READ TotalBytesToReceiveInMB NOTIFY TotalBytesToReceiveChanged FINAL)
    Q_PROPERTY(qint64 BytesReceived READ BytesReceived NOTIFY BytesReceivedChanged FINAL)
    Q_PROPERTY(double BytesReceivedInMB READ BytesReceivedInMB NOTIFY BytesReceivedChanged FINAL)
    Q_PROPERTY(double ProgressPercentage READ ProgressPercentage NOTIFY ProgressPercentageChanged FINAL)

public:
    explicit DownloadStatistics(QObject *parent = nullptr);
    ~DownloadStatistics() override;

    // The version being fetched; absent (an invalid QVariant) at first. Values compare by their
    // own type's equality: the same text in another string is no change, but a value of another
    // type (the number 1 over the text "1", 1.0 over 1) is.
    [[nodiscard]] QVariant Version() const { return m_version; }
    void SetVersion(const QVariant &version);

    // MiB per second. +0.0 and -0.0 are equal, and so are two NaNs.
    [[nodiscard]] double Speed() const { return m_speed; }
    void SetSpeed(double speed);

    [[nodiscard]] Kit::TimeSpan Remaining() const { return m_remaining; }
    void SetRemaining(Kit::TimeSpan remaining);

    // Writing a byte count also notifies its megabyte view, right after it.
    [[nodiscard]] qint64 TotalBytesToReceive() const { return m_totalBytesToReceive; }
    void SetTotalBytesToReceive(qint64 bytes);
    [[nodiscard]] double TotalBytesToReceiveInMB() const { return InMB(m_totalBytesToReceive); }

    [[nodiscard]] qint64 BytesReceived() const { return m_bytesReceived; }
    void SetBytesReceived(qint64 bytes);
    [[nodiscard]] double BytesReceivedInMB() const { return InMB(m_bytesReceived); }

    // 0 to 100; compared as Speed is.
    [[nodiscard]] double ProgressPercentage() const { return m_progressPercentage; }
    void SetProgressPercentage(double percentage);

Q_SIGNALS:
    void VersionChanged();
    void SpeedChanged();
    void RemainingChanged();
    // Also the NOTIFY of TotalBytesToReceiveInMB.
    void TotalBytesToReceiveChanged();
    // Also the NOTIFY of BytesReceivedInMB.
    void BytesReceivedChanged();
    void ProgressPercentageChanged();

private:
    // Megabytes of 1,048,576 bytes.
    [[nodiscard]] static double InMB(qint64 bytes) { return double(bytes) / 1024.0 / 1024.0; }

    QVariant m_version;
    double m_speed = 0.0;
    Kit::TimeSpan m_remaining;
    qint64 m_totalBytesToReceive = 0;
    qint64 m_bytesReceived = 0;
    double m_progressPercentage = 0.0;
};

} // namespace Korvane::Client::Models
