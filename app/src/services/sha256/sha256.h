// Our own streaming SHA-256 (FIPS 180-4) with lower-case hex output, for
// entry hashes and the resume fingerprint.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QFuture>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/sha256/sha256_blocks.h"

class Sha256Digest {
 public:
  Sha256Digest();

  // Fails with a StateError once the digest is closed.
  void add(QByteArrayView bytes);
  // The 32-byte digest; the digest is closed afterwards.
  QByteArray close();

 private:
  void ensureOpen() const;

  std::array<std::uint32_t, 8> _state;
  std::array<unsigned char, 64> _pending{};
  int _pendingLength = 0;
  qint64 _count = 0;
  bool _closed = false;
  sha256::detail::CompressFunction _compress;
};

namespace sha256 {

// Two lower-case hex digits per byte, no separator.
QString hexDigest(QByteArrayView bytes);
QString sha256Bytes(QByteArrayView bytes);
// Hashes the file as a stream on the thread pool (one of at most 64 KiB on
// the caller's thread). A file that cannot be opened or read fails with a
// FileSystemError carrying the reason.
QCoro::Task<QString> sha256File(QString path);
// The digest of a file open for reading as `descriptor`, read in place
// without opening it again, when it holds exactly `size` bytes and that is
// at most 64 KiB; none otherwise (larger, another size, or unreadable).
std::optional<QString> smallFileDigest(int descriptor, qint64 size);

// The digest of a file that only grows, read back from the file like
// sha256File, but hashed on the thread pool while it grows so that only the
// last stretch is left once it is complete. Each step hashes bytes written
// before it started and hands its digest back; nothing is shared with it.
class GrowingFileDigest {
 public:
  static constexpr qint64 kDefaultStepBytes = 8 << 20;

  explicit GrowingFileDigest(QString path, qint64 stepBytes = kDefaultStepBytes);

  // The file now holds `size` bytes. Starts a step when none is running and
  // at least a step's worth is not hashed yet.
  void grewTo(qint64 size);
  // The hex digest of the whole file as it is now. Fails like sha256File.
  QCoro::Task<QString> finish();
  // The same, for a file expected to hold `size` bytes and open for reading
  // as `descriptor`, which must stay open until this ends: a short last
  // stretch is read through it in place, without opening the file again.
  QCoro::Task<QString> finish(int descriptor, qint64 size);

  struct Step {
    Sha256Digest digest;
    qint64 end = 0;
    std::optional<QString> failure;
  };

 private:
  void take(const Step& step);

  QString _path;
  qint64 _stepBytes;
  Sha256Digest _digest;  // of the file's first `_hashed` bytes
  qint64 _hashed = 0;
  bool _failed = false;
  QFuture<Step> _step;
};

}  // namespace sha256
