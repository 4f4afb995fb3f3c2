// Whether the program can open windows at all, asked before Qt's GUI starts
// (which would abort without a display instead of saying why).
#pragma once

#include <QByteArray>

// The Qt platform comes from the command line's "-platform NAME" (given as
// `platformOption`, empty without one) or QT_QPA_PLATFORM; an X11 or Wayland
// platform (the default) needs DISPLAY or WAYLAND_DISPLAY.
bool DesktopSessionAvailable(const QByteArray& platformOption);

inline constexpr char kNoDesktopSessionMessage[] =
    "Kestrovane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.";
