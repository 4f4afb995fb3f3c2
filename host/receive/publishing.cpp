#include "receive/publishing.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include <QDir>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "os/replace_file.h"
#include "os/unique_fd.h"
#include "receive/file_names.h"
#include "receive/receive_folder.h"

namespace receive {

namespace {

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

bool CopyWithReadWrite(int from, int to) {
  std::vector<char> buffer(1 << 20);
  while (true) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!os::WriteAll(to, buffer.data(), static_cast<std::size_t>(n))) return false;
  }
}

bool CopyContents(int from, int to) {
  while (true) {
    const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return true;
    if (errno == EINTR) continue;
    // Not offered between these two file systems: go on from where it stopped.
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM) {
      return CopyWithReadWrite(from, to);
    }
    return false;
  }
}

// The copy's whole job on the pool: contents, times, and the data on disk
// before the caller removes the source.
bool CopyFile(const std::function<bool(int, int)>& copyContents, int from, int to) {
  if (!copyContents(from, to)) return false;
  if (::fsync(to) != 0) return false;
  struct stat status;
  if (::fstat(from, &status) == 0) {
    const timespec times[2] = {status.st_atim, status.st_mtim};
    ::futimens(to, times);
  }
  return true;
}

// The receive folder (created with its parents; it is the user's choice where
// it points) and below it the first `count` segments, each created when
// missing and refused when it is a symbolic link or not a folder. On failure
// `error` is the errno of the step that failed.
os::UniqueFd OpenPublishFolder(const QString& receiveFolder, const QStringList& segments, qsizetype count,
                               int& error) {
  errno = 0;
  if (!QDir().mkpath(receiveFolder)) {
    error = errno;
    return {};
  }
  os::UniqueFd folder(::open(Native(receiveFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (qsizetype i = 0; folder.valid() && i < count; ++i) {
    const QByteArray segment = Native(segments[i]);
    if (::mkdirat(folder.get(), segment.constData(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      return {};
    }
    folder = os::UniqueFd(::openat(folder.get(), segment.constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  if (!folder.valid()) error = errno;
  return folder;
}

}  // namespace

const NoReplaceMoveCalls& SystemNoReplaceMoveCalls() {
  static const NoReplaceMoveCalls calls{
      [](int fromFolder, const char* from, int toFolder, const char* to) {
        return ::renameat2(fromFolder, from, toFolder, to, RENAME_NOREPLACE);
      },
      [](int fromFolder, const char* from, int toFolder, const char* to) {
        return ::linkat(fromFolder, from, toFolder, to, 0);
      },
      CopyContents,
  };
  return calls;
}

QCoro::Task<int> MoveWithoutReplacing(QString source, int folder, QString name, NoReplaceMoveCalls calls) {
  const QByteArray from = Native(source);
  const QByteArray to = Native(name);
  if (calls.renameNoReplace(AT_FDCWD, from.constData(), folder, to.constData()) == 0) co_return 0;
  int error = errno;
  if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP) {
    // No such rename on this file system: a link never replaces either.
    if (calls.link(AT_FDCWD, from.constData(), folder, to.constData()) == 0) {
      ::unlink(from.constData());
      co_return 0;
    }
    error = errno;
    if (error == EPERM || error == EOPNOTSUPP || error == EMLINK) error = EXDEV;
  }
  if (error != EXDEV) co_return error;

  // Another volume. O_NONBLOCK: opening a FIFO must not hang.
  os::UniqueFd input(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status;
  if (!input.valid() || ::fstat(input.get(), &status) != 0) co_return errno;
  if (!S_ISREG(status.st_mode)) co_return EINVAL;
  ::fcntl(input.get(), F_SETFL, 0);
  os::UniqueFd output(::openat(folder, to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!output.valid()) co_return errno;

  const int inputFd = input.get();
  const int outputFd = output.get();
  // errno belongs to the pool's thread: the copy hands its own back.
  auto copy = [copyContents = calls.copyContents, inputFd, outputFd] {
    return CopyFile(copyContents, inputFd, outputFd) ? 0 : (errno != 0 ? errno : EIO);
  };
  const int copyError = co_await QtConcurrent::run(copy);
  output.reset();
  if (copyError != 0) {
    ::unlinkat(folder, to.constData(), 0);
    co_return copyError;
  }
  // The file is in place; a source that cannot be removed stays behind.
  ::unlink(from.constData());
  co_return 0;
}

PublishFolders::Folder PublishFolders::Find(const QString& path) const {
  if (!kept || kept->path != path) return nullptr;
  // The receive folder may be a link the user made; below it a link put in a
  // folder's place is not followed.
  struct stat status;
  const int looked = kept->receiveFolder ? ::stat(Native(path).constData(), &status)
                                         : ::lstat(Native(path).constData(), &status);
  if (looked != 0 || !S_ISDIR(status.st_mode) ||
      status.st_dev != kept->device || status.st_ino != kept->inode) {
    return nullptr;
  }
  return kept->folder;
}

void PublishFolders::Keep(const QString& path, Folder folder, bool receiveFolder) {
  struct stat status;
  if (::fstat(folder->get(), &status) != 0) {
    kept.reset();
    return;
  }
  kept = Kept{path, std::move(folder), status.st_dev, status.st_ino, receiveFolder};
}

QCoro::Task<Published> PublishReceivedFile(QString receiveFolder, QString temporaryPath, QString name,
                                           QString relativePath, NoReplaceMoveCalls calls,
                                           PublishFolders* folders) {
  QStringList segments;
  if (!SplitPublishedRelativePath(relativePath, segments)) co_return Published{};
  const qsizetype parentCount = segments.size() - 1;
  const QString parentPath = AppendSegments(receiveFolder, segments, parentCount);
  // Held until the move is done, whatever is kept meanwhile.
  PublishFolders::Folder parent = folders != nullptr ? folders->Find(parentPath) : nullptr;
  if (parent == nullptr) {
    int error = 0;
    os::UniqueFd opened = OpenPublishFolder(receiveFolder, segments, parentCount, error);
    if (!opened.valid()) co_return Published{QString(), error};
    parent = std::make_shared<const os::UniqueFd>(std::move(opened));
    if (folders != nullptr) folders->Keep(parentPath, parent, parentCount == 0);
  }
  const int parentFd = parent->get();
  const QString target = UniqueTargetName(PublishedFileName(name), [parentFd](const QString& candidate) {
    struct stat status;
    return ::fstatat(parentFd, Native(candidate).constData(), &status, AT_SYMLINK_NOFOLLOW) == 0;
  });
  if (target.isEmpty()) co_return Published{};
  const int moveError = co_await MoveWithoutReplacing(temporaryPath, parentFd, target, calls);
  if (moveError != 0) co_return Published{QString(), moveError};
  segments.last() = target;
  co_return Published{AppendSegments(receiveFolder, segments, segments.size())};
}

Published PublishReceivedDirectory(const QString& receiveFolder, const QString& relativePath) {
  QStringList segments;
  if (!SplitPublishedRelativePath(relativePath, segments)) return {};
  int error = 0;
  const os::UniqueFd folder = OpenPublishFolder(receiveFolder, segments, segments.size(), error);
  if (!folder.valid()) return {QString(), error};
  return {AppendSegments(receiveFolder, segments, segments.size())};
}

}  // namespace receive
