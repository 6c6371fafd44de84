#pragma once

#include <memory>
#include <vector>

namespace Korvane::Kit {

// A check of a value that a binding writes back to its source.
class IDataValidator
{
public:
    virtual ~IDataValidator() = default;
};

// Checks bound values against validation attributes declared on the source properties.
class DataAnnotationsValidator final : public IDataValidator
{
};

// Reports the errors of sources that keep track of their own data errors.
class DataErrorInfoValidator final : public IDataValidator
{
};

// Reports errors raised by the source while a value is written to it.
class ExceptionValidator final : public IDataValidator
{
};

// The process-wide list of binding validators, in order; it starts with one of each of the three
// validators above. No binding of the kit runs them: the list is kept because the application's
// start-up takes the data-annotation validator out of it (App::DisableDataAnnotationValidation).
std::vector<std::shared_ptr<IDataValidator>> &DataValidators();

} // namespace Korvane::Kit
