/*
 * Hands QML the existing application object, marked C++-owned so the engine never deletes it, or
 * null when none exists.
 */
#include "ApplicationSingleton.h"

#include <QJSEngine>

namespace Korvane::Kit {

Application *ApplicationSingleton::create(QQmlEngine *, QJSEngine *)
{
    Application *current = Application::Current();
    if (current) {
        QJSEngine::setObjectOwnership(current, QJSEngine::CppOwnership);
    }
    return current;
}

} // namespace Korvane::Kit
