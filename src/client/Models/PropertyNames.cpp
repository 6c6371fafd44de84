/*
 * Builds, once per process, the changing and changed argument tables from PropertyNames, so a
 * PropertyName value indexes both tables alike.
 */
#include "PropertyNames.h"

namespace Korvane::Client::Models {

std::span<const Kit::PropertyChangingEventArgs> PropertyChangingArgs()
{
    // Initialised once, thread-safely, on the first call.
    static const auto &table = Kit::NewSharedEventArgsTable<Kit::PropertyChangingEventArgs>(PropertyNames);
    return table;
}

std::span<const Kit::PropertyChangedEventArgs> PropertyChangedArgs()
{
    static const auto &table = Kit::NewSharedEventArgsTable<Kit::PropertyChangedEventArgs>(PropertyNames);
    return table;
}

} // namespace Korvane::Client::Models
