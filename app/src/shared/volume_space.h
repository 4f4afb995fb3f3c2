// How much a file system can still take, as this user may write it.
#pragma once

#include <optional>

#include <QString>

struct VolumeSpace {
  quint64 volume = 0;         // tells one file system from another
  qint64 availableBytes = 0;  // what this user may still write
  qint64 blockSize = 1;       // files take whole blocks of this size
};

// The file system of `path`, or of the nearest folder above it that exists;
// none when the system cannot tell.
std::optional<VolumeSpace> volumeSpaceOf(const QString& path);
