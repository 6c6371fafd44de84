#include "DownloadStatistics.h"

#include "PropertyNames.h"

#include <cmath>
#include <functional>

namespace Korvane::Client::Models {

namespace {
// Numeric equality, except that two NaNs are also equal (+0.0 and -0.0 already are).
bool SameNumber(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Both absent, or both holding the same type and equal by that type's own equality. QVariant's
// operator== would convert between types and call the number 1 equal to the text "1", or 1.0
// equal to 1; here those are different values.
bool SameValue(const QVariant &a, const QVariant &b)
{
    if (!a.isValid() || !b.isValid()) {
        return a.isValid() == b.isValid();
    }
    return a.metaType() == b.metaType() && a.metaType().equals(a.constData(), b.constData());
}
} // namespace

DownloadStatistics::DownloadStatistics(QObject *parent)
    : Kit::ObservableObject(parent)
{
}

DownloadStatistics::~DownloadStatistics() = default;

void DownloadStatistics::SetVersion(const QVariant &version)
{
    if (SetProperty(m_version, version, SameValue, {NotificationOf(PropertyName::Version)})) {
        Q_EMIT VersionChanged();
    }
}

void DownloadStatistics::SetSpeed(double speed)
{
    if (SetProperty(m_speed, speed, SameNumber, {NotificationOf(PropertyName::Speed)})) {
        Q_EMIT SpeedChanged();
    }
}

void DownloadStatistics::SetRemaining(Kit::TimeSpan remaining)
{
    if (SetProperty(m_remaining, remaining, std::equal_to<>(), {NotificationOf(PropertyName::Remaining)})) {
        Q_EMIT RemainingChanged();
    }
}

void DownloadStatistics::SetTotalBytesToReceive(qint64 bytes)
{
    if (SetProperty(m_totalBytesToReceive, bytes, std::equal_to<>(),
                    {NotificationOf(PropertyName::TotalBytesToReceive),
                     NotificationOf(PropertyName::TotalBytesToReceiveInMB)})) {
        Q_EMIT TotalBytesToReceiveChanged();
    }
}

void DownloadStatistics::SetBytesReceived(qint64 bytes)
{
    if (SetProperty(m_bytesReceived, bytes, std::equal_to<>(),
                    {NotificationOf(PropertyName::BytesReceived), NotificationOf(PropertyName::BytesReceivedInMB)})) {
        Q_EMIT BytesReceivedChanged();
    }
}

void DownloadStatistics::SetProgressPercentage(double percentage)
{
    if (SetProperty(m_progressPercentage, percentage, SameNumber, {NotificationOf(PropertyName::ProgressPercentage)})) {
        Q_EMIT ProgressPercentageChanged();
    }
}

} // namespace Korvane::Client::Models
