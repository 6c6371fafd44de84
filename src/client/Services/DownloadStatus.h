#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Korvane::Client::Services {
Q_NAMESPACE
QML_NAMED_ELEMENT(DownloadStatus)

// The status of a download. Each member's description text equals its name. Failed comes after
// the others, so the rule that starts only from the first three keeps Start disabled after a failure.
enum class DownloadStatus : qint32 {
    NotStarted = 0,
    Downloading = 1,
    Paused = 2,
    Completed = 3,
    Failed = 4,
};
Q_ENUM_NS(DownloadStatus)

} // namespace Korvane::Client::Services
