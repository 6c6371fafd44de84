/*
 * Holds the out-of-line definition of the observable base's defaulted destructor.
 */
#include "ObservableObject.h"

namespace Korvane::Kit {

ObservableObject::~ObservableObject() = default;

} // namespace Korvane::Kit
