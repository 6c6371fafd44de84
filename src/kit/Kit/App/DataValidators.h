#pragma once

#include <memory>
#include <vector>

namespace Korvane::Kit {

// A check that a binding runs on the value it writes back to its source.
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

// The process-wide list of validators that every binding consults, in order.
// It starts with one of each of the three validators above.
std::vector<std::shared_ptr<IDataValidator>> &DataValidators();

} // namespace Korvane::Kit
