#include "crypto/identity_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

#include "os/replace_file.h"
#include "os/unique_fd.h"

namespace crypto {
namespace {

using os::UniqueFd;

// The support folder, closed to other users: a folder of ours is tightened to
// 0700; another user's folder is not used at all.
UniqueFd OpenKeyFolder(const QString& folder) {
  UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir.valid() || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) return UniqueFd();
  if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), st.st_mode & 0700) != 0) return UniqueFd();
  return dir;
}

}  // namespace

IdentityFileContent ReadIdentityFile(const QString& folder) {
  IdentityFileContent content;
  UniqueFd dir = OpenKeyFolder(folder);
  if (!dir.valid()) return content;
  const auto unreadable = [&content](std::string reason) {
    content.found = IdentityFileContent::Found::unreadable;
    content.reason = std::move(reason);
    return std::move(content);
  };
  // Non-blocking so that a FIFO planted under the name cannot hang the open.
  UniqueFd file(::openat(dir.get(), kIdentityFileName,
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    if (errno == ENOENT) return content;
    return unreadable(errno == ELOOP ? "it is a symbolic link" : std::strerror(errno));
  }
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return unreadable(std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return unreadable("it is not a regular file");

  // One byte more than allowed tells an oversized file from a full one.
  SecretBytes bytes(kMaxIdentityFileSize + 1);
  std::size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unreadable(std::strerror(errno));
    if (got == 0) break;
    size += std::size_t(got);
  }
  content.found = IdentityFileContent::Found::file;
  if (size == 0 || size > kMaxIdentityFileSize) return content;
  bytes.Truncate(size);
  content.bytes = std::move(bytes);
  content.ownerOnly = st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  return content;
}

bool WriteIdentityFile(const QString& folder, std::span<const std::uint8_t> content, bool keepOldFile) {
  UniqueFd dir = OpenKeyFolder(folder);
  if (!dir.valid()) return false;
  // Wraps the key without copying it into memory that is not wiped.
  const QByteArray bytes =
      QByteArray::fromRawData(reinterpret_cast<const char*>(content.data()), qsizetype(content.size()));
  return os::ReplaceFileContentsAt(dir.get(), QByteArray(kIdentityFileName), bytes, 0600,
                                   keepOldFile ? QByteArray(kUnreadableIdentityFileName) : QByteArray());
}

}  // namespace crypto
