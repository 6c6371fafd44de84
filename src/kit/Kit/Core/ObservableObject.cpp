#include "ObservableObject.h"

namespace Kit {

ObservableObject::~ObservableObject() = default;

} // namespace Kit
