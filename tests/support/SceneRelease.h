#pragma once

#include <Kit/TopLevel/SceneRelease.h>

namespace Korvane::Testing {

// For a window a test made and showed itself: the program's lifetime releases its main window's
// scene when the event loop ends (see Kit::ReleaseScene), a test's own windows need it done.
using Korvane::Kit::ReleaseScene;

} // namespace Korvane::Testing
