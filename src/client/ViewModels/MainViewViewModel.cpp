#include "MainViewViewModel.h"

namespace Korvane::Client::ViewModels {

MainViewViewModel::MainViewViewModel() = default;

} // namespace Korvane::Client::ViewModels
