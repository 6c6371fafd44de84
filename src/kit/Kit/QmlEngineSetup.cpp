#include "QmlEngineSetup.h"

#include "Accessibility.h"

#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Korvane_KitPlugin)

namespace Kit {

void ConfigureQmlEngine(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/"_s);
    InstallAccessibility();
}

} // namespace Kit
