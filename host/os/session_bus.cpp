/*
 * Returns the session bus only when an address is set or a bus socket exists under
 * XDG_RUNTIME_DIR, and only if the connection reports itself connected.
 */
#include "os/session_bus.h"

#include <sys/stat.h>

#include <QFile>

namespace os {

std::optional<QDBusConnection> SessionBus() {
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    // Example: XDG_RUNTIME_DIR=/run/user/1000 makes it check that /run/user/1000/bus is a socket.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (runtime.isEmpty() || ::stat((runtime + "/bus").constData(), &status) != 0 ||
        !S_ISSOCK(status.st_mode)) {
      return std::nullopt;
    }
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    return std::nullopt;
  }
  return bus;
}

}  // namespace os
