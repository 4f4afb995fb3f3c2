/*
 * Replaces a file's contents by writing a sibling temporary file, flushing it, renaming it over
 * the target and then flushing the folder so the rename itself survives a crash.
 * ReplaceFileContents only opens the target's folder and passes its descriptor on;
 * ReplaceFileContentsAt does every name lookup relative to that descriptor.
 */
#include "os/replace_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "os/unique_fd.h"

namespace os {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked: after 3 of 10, the loop goes on with the remaining
    // 7; EINTR retries without advancing.
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReplaceFileContents(const QString& path, const QByteArray& contents, unsigned mode) {
  const QFileInfo info(path);
  const UniqueFd folder(
      ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid()) {
    return false;
  }
  return ReplaceFileContentsAt(folder.get(), QFile::encodeName(info.fileName()), contents, mode);
}

bool ReplaceFileContentsAt(int folder, const QByteArray& name, const QByteArray& contents, unsigned mode,
                           const QByteArray& keepOldAs) {
  const QByteArray temporary = name + ".new";
  // A leftover from an interrupted write is removed rather than reused, so the
  // new file is always ours and has `mode` from the start.
  if (::unlinkat(folder, temporary.constData(), 0) != 0 && errno != ENOENT) {
    return false;
  }
  // O_EXCL with O_NOFOLLOW makes the open fail if anything, a symbolic link included, has appeared
  // at the temporary name since the unlink.
  const int fd = ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
  if (fd < 0) {
    return false;
  }
  const bool written =
      WriteAll(fd, contents.constData(), static_cast<std::size_t>(contents.size())) && ::fsync(fd) == 0;
  const auto keptAside = [&] {
    return keepOldAs.isEmpty() || ::renameat(folder, name.constData(), folder, keepOldAs.constData()) == 0 ||
           errno == ENOENT;
  };
  // close is evaluated first so the descriptor is closed on every path; the old file is set aside
  // only once the new contents are on disk, and a missing old file (ENOENT) is no failure.
  if (::close(fd) != 0 || !written || !keptAside() ||
      ::renameat(folder, temporary.constData(), folder, name.constData()) != 0) {
    ::unlinkat(folder, temporary.constData(), 0);
    return false;
  }
  ::fsync(folder);
  return true;
}

}  // namespace os
