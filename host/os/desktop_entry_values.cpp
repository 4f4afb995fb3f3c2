/*
 * Escapes text for Desktop Entry files in two layers: Exec quoting first, then the string-value
 * escapes that every value gets.
 */
#include "os/desktop_entry_values.h"

namespace os {

QString DesktopEntryString(const QString& text) {
  QString value;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case u'\\':
        value += QStringLiteral("\\\\");
        break;
      case u'\n':
        value += QStringLiteral("\\n");
        break;
      case u'\t':
        value += QStringLiteral("\\t");
        break;
      case u'\r':
        value += QStringLiteral("\\r");
        break;
      default:
        value += c;
        break;
    }
  }
  return value;
}

QString DesktopExecProgram(const QString& program) {
  // Inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash, and `%`
  // is doubled so it is no field code.
  QString quoted = program.contains(u'%') ? QStringLiteral("env \"") : QStringLiteral("\"");
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
      quoted += u'\\';
    } else if (c == u'%') {
      quoted += u'%';
    }
    quoted += c;
  }
  quoted += u'"';
  // The string escapes are applied last because the Desktop Entry rules read them before the Exec
  // quoting. A program a"b is quoted as "a\"b" and written as "a\\"b".
  return DesktopEntryString(quoted);
}

}  // namespace os
