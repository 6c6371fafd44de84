#pragma once

class QQmlEngine;

namespace Kit {

// Prepares an engine for the program's QML modules, which are compiled into the executable.
void ConfigureQmlEngine(QQmlEngine &engine);

} // namespace Kit
