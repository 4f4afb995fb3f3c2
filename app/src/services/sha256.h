// Our own streaming SHA-256 (FIPS 180-4) with lower-case hex output, for
// entry hashes and the resume fingerprint.
#pragma once

#include <array>
#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/sha256_blocks.h"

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
// Hashes the file as a stream on the thread pool. A file that cannot be
// opened or read fails with a FileSystemError carrying the reason.
QCoro::Task<QString> sha256File(QString path);

}  // namespace sha256
