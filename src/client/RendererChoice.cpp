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

} // namespace Korvane::Client
