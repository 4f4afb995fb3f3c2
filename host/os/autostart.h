// Launch at login: a Desktop Entry in the user's autostart folder that starts
// the program hidden ("<program>" --startup).
#pragma once

#include <QString>

namespace os {

// $XDG_CONFIG_HOME, else ~/.config.
QString ConfigHome();
QString AutostartEntryPath(const QString& configHome);

// The Exec value for `program`: DesktopExecProgram, then " --startup".
QString AutostartExecValue(const QString& program);

// The program the entry names: `<prefix>/bin/Kestrovane` when the running
// program is the installed one that this link leads to (so the entry names
// what the package keeps in place), else the running program itself.
QString AutostartProgram(const QString& runningProgram);

// On when the entry exists, is not hidden and has a non-empty Exec.
bool AutostartEnabled(const QString& configHome);
// Writes the entry (replacing any earlier one) or removes it; removing an entry
// that does not exist succeeds. An empty program path fails. The entry names
// the program with its icon and summary, and only while it is installed
// (TryExec).
bool SetAutostart(const QString& configHome, bool enabled, const QString& program);

}  // namespace os
