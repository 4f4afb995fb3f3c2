#include "crypto/identity_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace crypto {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UniqueFd& operator=(UniqueFd&&) = delete;
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now and reports whether the close succeeded (a write error can
  // surface only here).
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

const std::string kNewFileName = std::string(kIdentityFileName) + ".new";

// The support folder, closed to other users: a folder of ours is tightened to
// 0700; another user's folder is not used at all.
UniqueFd OpenKeyFolder(const QString& folder) {
  UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  if (!dir || ::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid()) return UniqueFd(-1);
  if ((st.st_mode & 077) != 0 && ::fchmod(dir.get(), st.st_mode & 0700) != 0) return UniqueFd(-1);
  return dir;
}

bool WriteAll(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += std::size_t(written);
  }
  return true;
}

}  // namespace

IdentityFileContent ReadIdentityFile(const QString& folder) {
  IdentityFileContent content;
  UniqueFd dir = OpenKeyFolder(folder);
  if (!dir) return content;
  // Non-blocking so that a FIFO planted under the name cannot hang the open.
  UniqueFd file(::openat(dir.get(), kIdentityFileName,
                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st {};
  if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return content;

  // One byte more than allowed tells an oversized file from a full one.
  SecretBytes bytes(kMaxIdentityFileSize + 1);
  std::size_t size = 0;
  while (size < bytes.size()) {
    const ssize_t got = ::read(file.get(), bytes.data() + size, bytes.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return content;
    if (got == 0) break;
    size += std::size_t(got);
  }
  if (size == 0 || size > kMaxIdentityFileSize) return content;
  bytes.Truncate(size);
  content.bytes = std::move(bytes);
  content.ownerOnly = st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
  return content;
}

bool WriteIdentityFile(const QString& folder, std::span<const std::uint8_t> content) {
  UniqueFd dir = OpenKeyFolder(folder);
  if (!dir) return false;
  // Truncating a leftover would keep its owner and mode; a fresh file is ours
  // and 0600 from the start.
  if (::unlinkat(dir.get(), kNewFileName.c_str(), 0) != 0 && errno != ENOENT) return false;
  UniqueFd file(::openat(dir.get(), kNewFileName.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!file) return false;
  bool ok = WriteAll(file.get(), content) && ::fsync(file.get()) == 0;
  ok = file.Close() && ok;
  ok = ok && ::renameat(dir.get(), kNewFileName.c_str(), dir.get(), kIdentityFileName) == 0;
  if (!ok) {
    ::unlinkat(dir.get(), kNewFileName.c_str(), 0);
    return false;
  }
  // The new file is in place; a failed folder sync only leaves the rename's
  // durability to the file system.
  ::fsync(dir.get());
  return true;
}

}  // namespace crypto
