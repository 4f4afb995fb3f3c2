// Launch at login: a Desktop Entry in the user's autostart folder that starts
// the program hidden ("<program>" --startup).
#pragma once

#include <QString>

namespace os {

// $XDG_CONFIG_HOME, else ~/.config.
QString ConfigHome();
QString AutostartEntryPath(const QString& configHome);

// The Exec value for `program`: the path quoted and escaped by the Desktop
// Entry rules, then " --startup".
QString AutostartExecValue(const QString& program);

// On when the entry exists, is not hidden and has a non-empty Exec.
bool AutostartEnabled(const QString& configHome);
// Writes the entry (replacing any earlier one) or removes it; removing an entry
// that does not exist succeeds. An empty program path fails.
bool SetAutostart(const QString& configHome, bool enabled, const QString& program);

}  // namespace os
