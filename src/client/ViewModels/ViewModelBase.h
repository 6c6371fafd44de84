#pragma once

#include <QObject>

namespace Korvane::Client::ViewModels {

// The base of every view model; the view locator recognises view models by it.
class ViewModelBase : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

} // namespace Korvane::Client::ViewModels
