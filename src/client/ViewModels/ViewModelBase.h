#pragma once

#include <Kit/Core/ObservableObject.h>

#include <QtQml/qqmlregistration.h>

namespace Korvane::Client::ViewModels {

// The base of every view model; the view locator recognises view models by it.
class ViewModelBase : public Korvane::Kit::ObservableObject
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    using Kit::ObservableObject::ObservableObject;
};

} // namespace Korvane::Client::ViewModels
