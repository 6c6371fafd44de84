// The update feed and the partial answer's Content-Range, as the real download reads them from the
// network: any bytes read as a sound feed (or range) or are refused with a reason.
//   input: the Content-Range header, a newline, then the feed's JSON
#include "FuzzInput.h"

#include <Services/Update/ContentRange.h>
#include <Services/Update/UpdateFeed.h>

#include <cstdlib>

using namespace Korvane::Client::Services::Update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Korvane::Fuzz::FuzzInput input(data, size);
    if (const std::optional<ContentRange> range = ContentRange::Parse(input.TakeUntil('\n'))) {
        if (range->first < 0 || range->first > range->last || (range->total >= 0 && range->last >= range->total)) {
            std::abort();
        }
    }
    QString error;
    const std::optional<UpdateFeed> feed =
        UpdateFeed::Parse(input.Rest(), QUrl(QStringLiteral("https://updates.example/feed.json")), error);
    if (feed) {
        const QString scheme = feed->fileUrl.scheme();
        if (feed->size <= 0 || feed->sha256.size() != 32 || (scheme != u"http" && scheme != u"https")) {
            std::abort();
        }
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
