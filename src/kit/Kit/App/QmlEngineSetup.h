#pragma once

class QQmlEngine;

namespace Korvane::Kit {

// Prepares an engine for the program's QML modules, which are compiled into the executable, and
// for its embedded assets: the asset URL interceptor and the image providers "embedded"
// (assets as stored) and "adaptive" (DefaultImageProvider). It also gives the kit's buttons their
// accessibility interface (see InstallAccessibility) and lets composite formats write time spans
// (RegisterTimeSpanFormatter), and gives any QtQuick.Controls type the Basic style unless a style
// is set already. Calling it twice changes nothing.
void ConfigureQmlEngine(QQmlEngine &engine);

} // namespace Korvane::Kit
