#include "startup/desktop_session.h"

#include <QList>
#include <QtGlobal>

bool DesktopSessionAvailable(const QByteArray& platformOption) {
  const QByteArray platforms = platformOption.isEmpty() ? qgetenv("QT_QPA_PLATFORM") : platformOption;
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
  return !needsDisplay || !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
