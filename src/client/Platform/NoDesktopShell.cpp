/*
 * On a build with no shell, callers get null and must check it.
 */
#include "DesktopShell.h"

namespace Korvane::Client::Platform {

std::unique_ptr<IDesktopShell> CreateDesktopShell(const QString &, const QString &)
{
    return nullptr;
}

} // namespace Korvane::Client::Platform
