// The update feed and the partial answer's Content-Range, as the real download reads them from the
// network: any bytes read as a sound feed (or range) or are refused with a reason. A sound feed's
// version is a short run of ASCII letters, digits and punctuation, and the file name made from its
// URL is one name that fits: no directory part, no control, format or reserved character, no
// leading dot, no unpaired surrogate, at most 200 bytes of UTF-8.
//   input: the Content-Range header, a newline, then the feed's JSON
#include "FuzzInput.h"

#include <Services/Update/ContentRange.h>
#include <Services/Update/FileNames.h>
#include <Services/Update/UpdateFeed.h>

#include <algorithm>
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
        if (feed->version.isEmpty() || feed->version.size() > 64
            || std::any_of(feed->version.begin(), feed->version.end(),
                [](QChar c) { return c.unicode() < 0x21 || c.unicode() > 0x7e || c == u'<' || c == u'>'; })) {
            std::abort();
        }
        const QString name = SafeFileName(feed->fileUrl);
        if (name.isEmpty() || name.startsWith(u'.') || name.toUtf8().size() > 200 || name.contains(u'/')
            || name.contains(u'\\') || QString::fromUtf8(name.toUtf8()) != name) {
            std::abort();
        }
        for (const QChar c : name) {
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
                || QStringView(u"<>:\"|?*").contains(c)) {
                std::abort();
            }
        }
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
