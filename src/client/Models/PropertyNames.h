#pragma once

#include <Kit/Core/ObservableObject.h>

#include <QStringView>

#include <array>
#include <span>

namespace Korvane::Client::Models {

// Every observable property of the program, in the order of the shared argument tables.
enum class PropertyName {
    Version,
    Speed,
    Remaining,
    TotalBytesToReceive,
    TotalBytesToReceiveInMB,
    BytesReceived,
    BytesReceivedInMB,
    ProgressPercentage,
    Statistics,
    Status,
    Message,
    SavedFolder,
};

inline constexpr std::array<QStringView, 12> PropertyNames{
    u"Version",
    u"Speed",
    u"Remaining",
    u"TotalBytesToReceive",
    u"TotalBytesToReceiveInMB",
    u"BytesReceived",
    u"BytesReceivedInMB",
    u"ProgressPercentage",
    u"Statistics",
    u"Status",
    u"Message",
    u"SavedFolder",
};

// The two process-wide tables of shared notification arguments, one entry per name above. Each is
// filled completely the first time it is needed and never freed.
[[nodiscard]] std::span<const Kit::PropertyChangingEventArgs> PropertyChangingArgs();
[[nodiscard]] std::span<const Kit::PropertyChangedEventArgs> PropertyChangedArgs();

// The shared arguments of one property.
[[nodiscard]] inline Kit::PropertyNotification NotificationOf(PropertyName property)
{
    const auto index = std::size_t(property);
    return {PropertyChangingArgs()[index], PropertyChangedArgs()[index]};
}

} // namespace Korvane::Client::Models
