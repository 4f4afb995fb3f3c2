/*
 * Finds the device and the space this user may still write for a path's file system, using stat
 * and statvfs.
 */
#include "shared/volume_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QFile>
#include <QFileInfo>

std::optional<VolumeSpace> volumeSpaceOf(const QString& path) {
  QString existing = QFileInfo(path).absoluteFilePath();
  struct stat status {};
  // Climbs to each parent until stat succeeds; reaching the root without success gives none.
  while (::stat(QFile::encodeName(existing).constData(), &status) != 0) {
    const QString parent = QFileInfo(existing).absolutePath();
    if (parent == existing) {
      return std::nullopt;
    }
    existing = parent;
  }
  struct statvfs space {};
  if (::statvfs(QFile::encodeName(existing).constData(), &space) != 0 || space.f_frsize == 0) {
    return std::nullopt;
  }
  VolumeSpace volume;
  volume.volume = static_cast<quint64>(status.st_dev);
  volume.blockSize = static_cast<qint64>(space.f_frsize);
  // f_bavail counts the blocks of f_frsize bytes left to unprivileged users: 1000 blocks of 4096
  // bytes give 4096000 bytes.
  volume.availableBytes = static_cast<qint64>(space.f_bavail) * volume.blockSize;
  return volume;
}
