// Versions as a feed or the command line gives them: any text is a version or is refused, and the
// versions that are read are ordered consistently.
//   input: three texts, one per line (UTF-8)
#include "FuzzInput.h"

#include <Services/Update/Version.h>

#include <cstdlib>

using Korvane::Client::Services::Update::Version;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Korvane::Fuzz::FuzzInput input(data, size);
    std::optional<Version> versions[3];
    for (auto &version : versions) {
        const QString text = QString::fromUtf8(input.TakeUntil('\n'));
        version = Version::Parse(text);
        if (version && (version->ToString() != text || !(*Version::Parse(version->ToString()) == *version))) {
            std::abort();
        }
    }
    const auto &[a, b, c] = versions;
    if (a && b) {
        // Antisymmetric.
        if ((*a < *b) != (*b > *a) || (*a == *b) != (*b == *a)) {
            std::abort();
        }
    }
    if (a && b && c) {
        // Transitive.
        if (*a <= *b && *b <= *c && !(*a <= *c)) {
            std::abort();
        }
    }
    return 0;
}
