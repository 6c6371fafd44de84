#include "QmlEngineSetup.h"

#include "AccessibleButton.h"

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Korvane_KitPlugin)

namespace Kit {

void ConfigureQmlEngine(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/"_s);
    AccessibleButton::Install();
    // The kit's controls are built on QtQuick.Templates. Should a document use a QtQuick.Controls
    // type as well, it gets the plain Basic style rather than a native one, which would warn
    // about every customised control.
    if (QQuickStyle::name().isEmpty()) {
        QQuickStyle::setStyle(u"Basic"_s);
    }
}

} // namespace Kit
