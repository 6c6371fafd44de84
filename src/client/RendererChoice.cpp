/*
 * Decides which scene graph backend and render loop to request, and returns empty whenever the
 * environment already holds the user's own setting for it.
 */
#include "RendererChoice.h"

using namespace Qt::StringLiterals;

namespace Korvane::Client {

QString RendererChoice::SceneGraphBackend(const QProcessEnvironment &environment)
{
    for (const char *setting : UserSettings) {
        if (!environment.value(QString::fromLatin1(setting)).isEmpty()) {
            return {};
        }
    }
    return u"software"_s;
}

QString RendererChoice::RenderLoop(const QProcessEnvironment &environment, bool windowsBuild)
{
    // Non-Windows builds return empty here, whatever the environment holds.
    if (!windowsBuild || !environment.value(QString::fromLatin1(RenderLoopSetting)).isEmpty()) {
        return {};
    }
    return u"basic"_s;
}

} // namespace Korvane::Client
