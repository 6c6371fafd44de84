#include "QmlEngineSetup.h"

#include <Kit/Controls/Accessibility.h>
#include <Kit/Assets/AssetImageProvider.h>
#include <Kit/Assets/AssetLoader.h>
#include <Kit/Assets/DefaultImageProvider.h>
#include <Kit/Formats/TimeSpanFormat.h>

#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

using namespace Qt::StringLiterals;

Q_IMPORT_QML_PLUGIN(Korvane_KitPlugin)

namespace Korvane::Kit {

namespace {
// The engine does not own its URL interceptors. This one keeps no state of its own, so one
// instance that lives as long as the process serves every engine.
AssetUrlInterceptor s_assetUrlInterceptor;
} // namespace

void ConfigureQmlEngine(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/"_s);
    if (!engine.urlInterceptors().contains(&s_assetUrlInterceptor)) {
        engine.addUrlInterceptor(&s_assetUrlInterceptor);
    }
    // The engine owns its image providers.
    if (!engine.imageProvider(AssetLoader::ImageProviderId.toString())) {
        engine.addImageProvider(AssetLoader::ImageProviderId.toString(), new AssetImageProvider);
    }
    if (!engine.imageProvider(DefaultImageProvider::Id.toString())) {
        engine.addImageProvider(DefaultImageProvider::Id.toString(), new DefaultImageProvider);
    }
    InstallAccessibility();
    RegisterTimeSpanFormatter();
    // The kit's controls are built on QtQuick.Templates. Should a document use a QtQuick.Controls
    // type as well, it gets the plain Basic style rather than a native one, which would warn
    // about every customised control.
    if (QQuickStyle::name().isEmpty()) {
        QQuickStyle::setStyle(u"Basic"_s);
    }
}

} // namespace Korvane::Kit
