#include "os/replace_file.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

namespace os {
namespace {

bool WriteAll(int fd, const QByteArray& contents) {
  const char* data = contents.constData();
  qsizetype left = contents.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += written;
    left -= written;
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const QString& path, const QByteArray& contents, unsigned mode) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".new";
  // A leftover from an interrupted write is removed rather than reused, so the
  // new file is always ours and has `mode` from the start.
  if (::unlink(temporary.constData()) != 0 && errno != ENOENT) {
    return false;
  }
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                        static_cast<mode_t>(mode));
  if (fd < 0) {
    return false;
  }
  const bool written = WriteAll(fd, contents) && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || ::rename(temporary.constData(), target.constData()) != 0) {
    ::unlink(temporary.constData());
    return false;
  }
  const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
  const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    ::fsync(folderFd);
    ::close(folderFd);
  }
  return true;
}

}  // namespace os
