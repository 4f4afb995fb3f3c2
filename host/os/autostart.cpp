/*
 * Manages the autostart Desktop Entry under the user's config folder. AutostartEnabled reads an
 * existing entry with a minimal key-value scan, SetAutostart writes or deletes it, and
 * AutostartProgram picks which program path the entry names.
 */
#include "os/autostart.h"

#include <cerrno>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "base/product.h"
#include "os/desktop_entry_values.h"
#include "os/replace_file.h"

namespace os {

QString ConfigHome() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }

QString AutostartEntryPath(const QString& configHome) {
  return configHome + QStringLiteral("/autostart/Kestrovane.desktop");
}

QString AutostartExecValue(const QString& program) {
  return DesktopExecProgram(program) + QStringLiteral(" --startup");
}

QString AutostartProgram(const QString& runningProgram) {
  const QFileInfo running(runningProgram);
  // For a running program "/opt/k/lib/app/Kestrovane" this gives "/opt/k/bin/Kestrovane". That
  // path is used only when it is a link that resolves to the same file as the running program.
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
      // Each group header decides whether the keys after it count, so an Exec or Hidden in any
      // other group is ignored.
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
      // Only the exact value "true" hides the entry, and a later line with the same key overrides
      // an earlier one.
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
    // A missing entry already means off, so ENOENT counts as success.
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
  }
  // mkpath creates the autostart folder and its parents when they are absent, and succeeds when
  // they already exist.
  if (program.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
    return false;
  }
  // TryExec: once the program is removed, the session no longer starts it.
  const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=Kestrovane\nComment=") +
                        DesktopEntryString(product::Summary()) + QStringLiteral("\nIcon=") +
                        DesktopEntryString(product::ApplicationId()) + QStringLiteral("\nTryExec=") +
                        DesktopEntryString(program) + QStringLiteral("\nExec=") + AutostartExecValue(program) +
                        QStringLiteral("\n");
  return ReplaceFileContents(path, entry.toUtf8());
}

}  // namespace os
