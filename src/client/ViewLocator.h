#pragma once

#include <Kit/App/DataTemplate.h>

#include <QString>

namespace Korvane::Client {

// The application's data template: shows a view model through the view named after it. The
// view model's full type name (namespaces joined by dots) with every "ViewModel" turned into
// "View" names the view; a name with no view gives a text reading "Not Found: " and the name.
// The main window's content is its view itself, so nothing asks the locator at run time today; it
// is the application's one data template, for any view model that is shown as content.
class ViewLocator final : public Kit::IDataTemplate
{
public:
    // True exactly for view models (ViewModelBase and everything derived from it).
    [[nodiscard]] bool Match(const QObject *data) const override;
    // A new view on every call, made with the application's QML engine; null for null.
    [[nodiscard]] QQuickItem *Build(const QObject *data) const override;

    // "Korvane::Client::ViewModels::MainViewViewModel" -> "Korvane.Client.ViewModels.MainViewViewModel"
    [[nodiscard]] static QString FullTypeName(const QObject &object);
    // Every "ViewModel", left to right, exact case, becomes "View".
    [[nodiscard]] static QString ViewNameFor(const QString &viewModelName);
};

} // namespace Korvane::Client
