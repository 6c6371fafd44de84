// The floor of the start-up benchmarks: the smallest Qt Quick window with a Controls button and a
// progress bar, compiled and started the way the client is (QGuiApplication, QQmlEngine, component
// create, show).
#include <Kit/Diagnostics/StartupProbe.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <memory>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine, QUrl(u"qrc:/Korvane/Bench/Floor/Floor.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow *>(component.create()));
    if (!window) {
        qFatal("Floor.qml could not be built: %ls", qUtf16Printable(component.errorString()));
    }
    Korvane::Kit::StartupProbe::Watch(window.get());
    window->show();
    return QGuiApplication::exec();
}
