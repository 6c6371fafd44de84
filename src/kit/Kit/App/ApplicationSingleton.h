#pragma once

#include "Application.h"

#include <QtQml/qqml.h>

namespace Korvane::Kit {

// QML's `Application` singleton: the application object of this process (Application::Current),
// never one of QML's own making. In a document that imports QtQuick, QtQuick's own `Application`
// comes first: import Korvane.Kit with a qualifier (`import Korvane.Kit as Kit`) and write
// `Kit.Application`.
struct ApplicationSingleton
{
    Q_GADGET
    QML_FOREIGN(Korvane::Kit::Application)
    QML_NAMED_ELEMENT(Application)
    QML_SINGLETON

public:
    static Application *create(QQmlEngine *, QJSEngine *);
};

} // namespace Korvane::Kit
