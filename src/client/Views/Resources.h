#pragma once

#include <QStringView>

#include <memory>

namespace Korvane::Kit {
class ResourceDictionary;
}

namespace Korvane::Client::Views {

// "text_align_right_regular": a right-aligned-text glyph on a 24 × 24 grid, three bars 1.5 high
// with rounded ends, all ending at x = 22.
inline constexpr QStringView TextAlignRightRegularKey = u"text_align_right_regular";
inline constexpr QStringView TextAlignRightRegularData
    = u"M21.25,18 C21.6642,18 22,18.3358 22,18.75 C22,19.1642 21.6642,19.5 21.25,19.5 L10.75,19.5 "
      u"C10.3358,19.5 10,19.1642 10,18.75 C10,18.3358 10.3358,18 10.75,18 L21.25,18 Z "
      u"M21.25,11.5 C21.6642,11.5 22,11.8358 22,12.25 C22,12.6296833 21.7178347,12.9434889 21.3517677,12.9931531 "
      u"L21.25,13 L2.75,13 C2.33579,13 2,12.6642 2,12.25 C2,11.8703167 2.28215688,11.5565111 2.64823019,11.5068469 "
      u"L2.75,11.5 L21.25,11.5 Z "
      u"M21.25,5 C21.6642,5 22,5.33579 22,5.75 C22,6.16421 21.6642,6.5 21.25,6.5 L5.75,6.5 "
      u"C5.33579,6.5 5,6.16421 5,5.75 C5,5.33579 5.33579,5 5.75,5 L21.25,5 Z";

// The program's shared resources ("Styling/Resources"), a new dictionary on each call. The
// application merges it into its own resources. The geometry entry is made on first lookup.
[[nodiscard]] std::shared_ptr<Kit::ResourceDictionary> CreateResources();

} // namespace Korvane::Client::Views
