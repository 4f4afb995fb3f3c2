#include "startup/desktop_session.h"

#include <cstring>

#include <QByteArray>
#include <QList>

bool DesktopSessionAvailable(int argc, const char* const* argv) {
  QByteArray platforms = qgetenv("QT_QPA_PLATFORM");
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "-platform") == 0) {
      platforms = argv[i + 1];
    }
  }
  bool needsDisplay = true;
  if (!platforms.isEmpty()) {
    needsDisplay = false;
    // A list such as "wayland;xcb" is tried in order: any display will do.
    for (const QByteArray& name : platforms.split(';')) {
      if (name.startsWith("xcb") || name.startsWith("wayland")) {
        needsDisplay = true;
      }
    }
  }
  return !needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
