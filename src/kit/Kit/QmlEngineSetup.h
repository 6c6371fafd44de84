#pragma once

class QQmlEngine;

namespace Kit {

// Prepares an engine for the program's QML modules, which are compiled into the executable,
// and gives the kit's buttons their accessibility interface (see InstallAccessibility).
void ConfigureQmlEngine(QQmlEngine &engine);

} // namespace Kit
