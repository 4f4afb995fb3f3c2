/*
 * Points this process's home and XDG base folders into one peer folder, writes its own
 * user-dirs.dirs so Downloads resolves inside it, and keeps a device id there that survives
 * restarts.
 */
#include "peer_folder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace peer {

QString usePeerFolder(const QString& folder) {
  // Made absolute so that the environment variables set below still name the same folder if the
  // working directory changes later.
  const QString root = QDir(folder).absolutePath();
  const QString config = root + QStringLiteral("/config");
  if (!QDir().mkpath(config)) {
    return QString();
  }
  // Downloads is read from user-dirs.dirs; written here so that the desktop
  // user's own file never decides where a peer's received files go.
  QFile userDirs(config + QStringLiteral("/user-dirs.dirs"));
  // A failed open or write gives empty before any environment variable has been changed.
  if (!userDirs.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      userDirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n") < 0) {
    return QString();
  }
  // The "$HOME" in the written line resolves against this HOME, so Downloads is <root>/Downloads.
  qputenv("HOME", QFile::encodeName(root));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
  qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
  const QString runtime = root + QStringLiteral("/runtime");
  QDir().mkpath(runtime);
  // The XDG base directory rules ask for a runtime folder that only its owner can read, write or
  // enter.
  QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  return root;
}

QString deviceId(const QString& folder) {
  const QString path = folder + QStringLiteral("/device-id");
  QFile stored(path);
  // A missing or unreadable file, or one holding only whitespace, falls through to making a new
  // id.
  if (stored.open(QIODevice::ReadOnly)) {
    const QString id = QString::fromUtf8(stored.readAll()).trimmed();
    if (!id.isEmpty()) {
      return id;
    }
  }
  const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
  // QSaveFile replaces the target only on commit, so a half-written id is never left behind; if
  // saving fails, the new id still serves this run.
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(id.toUtf8());
    file.commit();
  }
  return id;
}

}  // namespace peer
