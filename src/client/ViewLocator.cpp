/*
 * Turns a view model into a QML item by mapping its C++ class name to a view name and looking that
 * name up in a fixed table of factories. Build derives the name with FullTypeName and ViewNameFor,
 * takes the engine from the current application, and falls back to an inline Text item that names
 * the missing view. CreateItem serves both paths: it owns the created object until it has
 * confirmed it is a QQuickItem, and it throws with the component's errors otherwise. Build hands
 * ownership of the item to its caller.
 */
#include "ViewLocator.h"

#include "ViewModels/ViewModelBase.h"

#include <Kit/App/Application.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace Korvane::Client {

namespace {
std::unique_ptr<QQuickItem> CreateItem(QQmlComponent &component)
{
    // Holding the result in a unique_ptr deletes it when it turns out not to be an item.
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        throw std::runtime_error("A view could not be built: " + component.errorString().toStdString());
    }
    auto *item = qobject_cast<QQuickItem *>(object.get());
    if (!item) {
        throw std::runtime_error(std::string("A view is not an item: ") + object->metaObject()->className());
    }
    // Ownership moves from the QObject pointer to the QQuickItem pointer without deleting the
    // object.
    object.release();
    return std::unique_ptr<QQuickItem>(item);
}

std::unique_ptr<QQuickItem> CreateFromUrl(QQmlEngine &engine, const QUrl &url)
{
    QQmlComponent component(&engine, url);
    return CreateItem(component);
}

using ViewFactory = std::function<std::unique_ptr<QQuickItem>(QQmlEngine &)>;

// The program's views by full type name.
const QHash<QString, ViewFactory> &Views()
{
    // The table is built once, on first use, and shared by every call.
    static const QHash<QString, ViewFactory> views{
        {u"Korvane.Client.Views.MainView"_s,
         [](QQmlEngine &engine) {
             return CreateFromUrl(engine, QUrl(u"qrc:/Korvane/Client/Views/MainView.qml"_s));
         }},
    };
    return views;
}

std::unique_ptr<QQuickItem> NotFoundText(QQmlEngine &engine, const QString &viewName)
{
    QQmlComponent component(&engine);
    // setData compiles the given source and does not load from the URL, which only names the
    // inline component.
    component.setData("import QtQuick\nText {}\n", QUrl(u"qrc:/Korvane/Client/ViewLocator/NotFound.qml"_s));
    auto text = CreateItem(component);
    text->setProperty("text", QString(u"Not Found: "_s + viewName));
    return text;
}

QQmlEngine &ApplicationEngine()
{
    const Kit::Application *application = Kit::Application::Current();
    if (!application || !application->Engine()) {
        throw std::logic_error("Views are built with the application's QML engine, and there is none");
    }
    return *application->Engine();
}
} // namespace

bool ViewLocator::Match(const QObject *data) const
{
    return qobject_cast<const ViewModels::ViewModelBase *>(data) != nullptr;
}

QQuickItem *ViewLocator::Build(const QObject *data) const
{
    if (!data) {
        return nullptr;
    }
    // Example: a class Ns::FooViewModel gives "Ns.FooViewModel" and then the view name
    // "Ns.FooView".
    const QString name = ViewNameFor(FullTypeName(*data));
    QQmlEngine &engine = ApplicationEngine();
    if (const auto factory = Views().constFind(name); factory != Views().cend()) {
        // The caller owns the released item.
        return (*factory)(engine).release();
    }
    return NotFoundText(engine, name).release();
}

QString ViewLocator::FullTypeName(const QObject &object)
{
    return QString::fromLatin1(object.metaObject()->className()).replace(u"::"_s, u"."_s);
}

QString ViewLocator::ViewNameFor(const QString &viewModelName)
{
    // The copy is needed because replace changes the string it is called on.
    return QString(viewModelName).replace(u"ViewModel"_s, u"View"_s, Qt::CaseSensitive);
}

} // namespace Korvane::Client
