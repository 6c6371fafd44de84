/*
 * Keeps one process-wide validator list, built on first use and returned by reference so that
 * callers can remove or add validators.
 */
#include "DataValidators.h"

namespace Korvane::Kit {

std::vector<std::shared_ptr<IDataValidator>> &DataValidators()
{
    static std::vector<std::shared_ptr<IDataValidator>> validators{
        std::make_shared<DataAnnotationsValidator>(),
        std::make_shared<DataErrorInfoValidator>(),
        std::make_shared<ExceptionValidator>(),
    };
    return validators;
}

} // namespace Korvane::Kit
