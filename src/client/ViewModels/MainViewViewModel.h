#pragma once

#include "ViewModelBase.h"

#include <QtQml/qqmlregistration.h>

namespace Korvane::Client::ViewModels {

// The data context of the main window and its view.
class MainViewViewModel : public ViewModelBase
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Resolved from the application's services")

public:
    MainViewViewModel();
};

} // namespace Korvane::Client::ViewModels
