/*
 * Writes the new bytes to a sibling temporary file and fsyncs it. It then optionally moves the old
 * file aside, renames the temporary file over the target and fsyncs the folder. Each failure
 * before the final rename removes the temporary file and throws.
 */
#include "shared/replace_file.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "shared/errors.h"

namespace replace_file {

void replaceFileContents(const QString& path, const QByteArray& contents, const QString& keepOldAs) {
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".new";
  const auto fail = [&](const char* reason) {
    throw FileSystemError(QStringLiteral("%1 could not be written: %2").arg(path, QLatin1String(reason)), path);
  };
  // A leftover of an interrupted write is removed, never written through.
  if (::unlink(temporary.constData()) != 0 && errno != ENOENT) {
    fail("an old temporary file is in the way");
  }
  // O_EXCL with O_NOFOLLOW makes open fail rather than reuse a file or follow a link at that name;
  // 0600 leaves it readable only by its owner.
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    fail("the temporary file could not be created");
  }
  QFile file;
  // QFile takes over the descriptor and closes it in close(), so fd is never closed separately.
  file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
  // Success needs every byte written, Qt's buffer flushed and fsync passed, checked in that order.
  const bool written = file.write(contents) == contents.size() && file.flush() && ::fsync(fd) == 0;
  file.close();
  if (!written) {
    ::unlink(temporary.constData());
    fail("the data did not reach the disk");
  }
  if (!keepOldAs.isEmpty() && std::rename(target.constData(), QFile::encodeName(keepOldAs).constData()) != 0 &&
      errno != ENOENT) {
    ::unlink(temporary.constData());
    fail("the old file could not be kept aside");
  }
  if (std::rename(temporary.constData(), target.constData()) != 0) {
    ::unlink(temporary.constData());
    fail("the new file could not take its place");
  }
  // The rename itself lasts only once the folder is on disk too.
  const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened is passed over, as the new content is already in place.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace replace_file
