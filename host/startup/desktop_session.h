// Whether the program can open windows at all, asked before Qt's GUI starts
// (which would abort without a display instead of saying why).
#pragma once

// The Qt platform comes from "-platform NAME" or QT_QPA_PLATFORM; an X11 or
// Wayland platform (the default) needs DISPLAY or WAYLAND_DISPLAY.
bool DesktopSessionAvailable(int argc, const char* const* argv);

inline constexpr char kNoDesktopSessionMessage[] =
    "Kestrovane needs a desktop session: neither DISPLAY nor WAYLAND_DISPLAY is set.";
