#include "os/autostart.h"

#include <cerrno>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "os/replace_file.h"

namespace os {

QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString AutostartEntryPath(const QString& configHome) {
  return configHome + QStringLiteral("/autostart/Kestrovane.desktop");
}

QString AutostartExecValue(const QString& program) {
  // First the Exec quoting: inside double quotes, `"`, `` ` ``, `$` and `\`
  // take a backslash, and `%` is doubled so it is no field code. Then the
  // escapes of every string value: `\` itself and the control characters.
  QString quoted;
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
      quoted += u'\\';
    } else if (c == u'%') {
      quoted += u'%';
    }
    quoted += c;
  }
  QString value = program.contains(u'%') ? QStringLiteral("env \"") : QStringLiteral("\"");
  for (const QChar c : quoted) {
    switch (c.unicode()) {
      case u'\\': value += QStringLiteral("\\\\"); break;
      case u'\n': value += QStringLiteral("\\n"); break;
      case u'\t': value += QStringLiteral("\\t"); break;
      case u'\r': value += QStringLiteral("\\r"); break;
      default: value += c; break;
    }
  }
  value += QStringLiteral("\" --startup");
  return value;
}

QString AutostartProgram(const QString& runningProgram) {
  const QFileInfo running(runningProgram);
  const QString link = QDir::cleanPath(running.absolutePath() + QStringLiteral("/../../bin/") + running.fileName());
  const QString target = running.canonicalFilePath();
  if (!target.isEmpty() && QFileInfo(link).isSymLink() && QFileInfo(link).canonicalFilePath() == target) {
    return link;
  }
  return runningProgram;
}

bool AutostartEnabled(const QString& configHome) {
  if (configHome.isEmpty()) {
    return false;
  }
  QFile file(AutostartEntryPath(configHome));
  if (!file.open(QIODevice::ReadOnly)) {
    return false;
  }
  bool inMainGroup = false;
  bool hasExec = false;
  bool hidden = false;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    if (line.startsWith('[')) {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (!inMainGroup || equals < 0) {
      continue;
    }
    const QByteArray key = line.left(equals).trimmed();
    const QByteArray value = line.mid(equals + 1).trimmed();
    if (key == "Exec") {
      hasExec = !value.isEmpty();
    } else if (key == "Hidden") {
      hidden = value == "true";
    }
  }
  return hasExec && !hidden;
}

bool SetAutostart(const QString& configHome, bool enabled, const QString& program) {
  if (configHome.isEmpty()) {
    return false;
  }
  const QString path = AutostartEntryPath(configHome);
  if (!enabled) {
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
  }
  if (program.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
    return false;
  }
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Kestrovane\nExec=") +
                        AutostartExecValue(program) + QStringLiteral("\n");
  return ReplaceFileContents(path, entry.toUtf8());
}

}  // namespace os
