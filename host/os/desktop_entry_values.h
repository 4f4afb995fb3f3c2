// Values written into Desktop Entry files: the program's own entries in the
// autostart folder, and (through the packaging's install step) the menu entry
// and the file managers' "Send to" files.
#pragma once

#include <QString>

namespace os {

// A string value with its escapes: `\` itself and the control characters.
QString DesktopEntryString(const QString& text);

// `program` as the first word of an Exec value: quoted and escaped by the
// Desktop Entry rules, then given the escapes of a string value. A path holding
// "%" is started through env: launchers look for the program before they
// expand "%%", so they would not find it under its own name.
QString DesktopExecProgram(const QString& program);

}  // namespace os
