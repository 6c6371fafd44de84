#pragma once

#include <QDBusConnection>

#include <optional>

namespace Korvane::Kit {

// The user's session bus, connected on the first call (Qt keeps the one connection for the
// process); nullopt when the session has none or it cannot be reached. A desktop with a session
// bus names it in DBUS_SESSION_BUS_ADDRESS or keeps it at $XDG_RUNTIME_DIR/bus; without either
// nothing is tried, so libdbus does not start a bus of its own that no desktop listens on.
[[nodiscard]] std::optional<QDBusConnection> SessionBus();

} // namespace Korvane::Kit
