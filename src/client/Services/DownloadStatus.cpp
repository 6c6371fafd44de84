#include "DownloadStatus.h"

#include <Kit/Core/EnumInfo.h>

using namespace Qt::StringLiterals;

namespace Korvane::Client::Services {

namespace {
// The member descriptions are registered with the type's meta-object: this file holds both (see
// the include at the end), so whatever uses the type's Qt information brings them along.
[[maybe_unused]] const bool s_descriptionsRegistered = [] {
    using enum DownloadStatus;
    Kit::EnumInfo::SetDescriptions<DownloadStatus>({
        {NotStarted, u"NotStarted"_s},
        {Downloading, u"Downloading"_s},
        {Paused, u"Paused"_s},
        {Completed, u"Completed"_s},
        {Failed, u"Failed"_s},
    });
    return true;
}();
} // namespace

} // namespace Korvane::Client::Services

#include "moc_DownloadStatus.cpp"
