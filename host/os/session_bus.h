// The user's D-Bus session bus, only when one is really there.
#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>

namespace os {

// Calls to desktop services wait at most this long.
inline constexpr int kDBusCallTimeoutMs = 2000;

// The session bus when its address is known (DBUS_SESSION_BUS_ADDRESS, or the
// socket $XDG_RUNTIME_DIR/bus) and the connection works. Never starts a bus:
// without an address, D-Bus would try to launch one for us.
std::optional<QDBusConnection> SessionBus();

using BusProvider = std::function<std::optional<QDBusConnection>()>;

}  // namespace os
