#include "services/sha256/sha256.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "shared/errors.h"

namespace {

constexpr std::array<std::uint32_t, 8> initialState = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// Large enough that the per-read cost vanishes, small enough for the cache
// and to come from the heap: a 1 MiB buffer was mapped afresh for every step
// of a growing file's digest, and faulting its pages in cost as much as
// hashing the step.
constexpr qint64 fileChunkSize = 256 << 10;
// At most this much is hashed on the caller's thread: well under a
// millisecond even without SHA instructions.
constexpr qint64 inlineDigestBytes = 64 << 10;

struct FileDigest {
  bool ok = false;
  QString text;  // the hex digest, or the reason it failed
};

// Adds the file's bytes from `from` up to `to` (its end when negative) to
// `digest`; the reason when the file cannot be opened or read, or is shorter.
std::optional<QString> addFileBytes(Sha256Digest& digest, const QString& path, qint64 from, qint64 to) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || (from > 0 && !file.seek(from))) {
    return file.errorString();
  }
  // A small file gets a small buffer (one more byte finds its end at once).
  const qint64 chunk = std::clamp<qint64>((to < 0 ? file.size() : to) - from + 1, 4096, fileChunkSize);
  const auto buffer = std::make_unique_for_overwrite<char[]>(chunk);
  for (qint64 at = from; to < 0 || at < to;) {
    const qint64 want = to < 0 ? chunk : std::min(chunk, to - at);
    const qint64 read = file.read(buffer.get(), want);
    if (read < 0) {
      return file.errorString();
    }
    if (read == 0) {
      if (to < 0) {
        break;
      }
      return QStringLiteral("The file is shorter than it was.");
    }
    digest.add(QByteArrayView(buffer.get(), read));
    at += read;
  }
  return std::nullopt;
}

// Adds the bytes of an open file from `from` on to `digest`, through
// positioned reads that leave its offset alone; whether it ends at `to`
// exactly. The buffer holds one byte more, so a single read finds the end.
bool addDescriptorBytes(Sha256Digest& digest, int descriptor, qint64 from, qint64 to) {
  const qint64 want = to - from + 1;
  const auto buffer = std::make_unique_for_overwrite<char[]>(want);
  qint64 got = 0;
  while (got < want) {
    const ssize_t read = ::pread(descriptor, buffer.get() + got, want - got, from + got);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      return false;
    }
    got += read;
    // A regular file reads short only at its end.
    if (read == 0 || got < want) {
      break;
    }
  }
  if (got != to - from) {
    return false;
  }
  digest.add(QByteArrayView(buffer.get(), got));
  return true;
}

// `digest`, holding the file's first `from` bytes, completed with the rest.
FileDigest digestRest(Sha256Digest digest, const QString& path, qint64 from) {
  const std::optional<QString> failure = addFileBytes(digest, path, from, -1);
  if (failure) {
    return {false, *failure};
  }
  return {true, sha256::hexDigest(digest.close())};
}

// digestRest, on the thread pool unless little is left: a few pages are
// hashed sooner than another thread is woken for them and the loop again for
// the answer. A FileSystemError when the file fails.
QCoro::Task<QString> finishDigest(Sha256Digest digest, QString path, qint64 from) {
  FileDigest result;
  if (QFileInfo(path).size() - from <= inlineDigestBytes) {
    result = digestRest(digest, path, from);
  } else {
    const auto work = [digest, path, from] { return digestRest(digest, path, from); };
    result = co_await QtConcurrent::run(work);
  }
  if (!result.ok) {
    throw FileSystemError(result.text, path);
  }
  co_return result.text;
}

}  // namespace

Sha256Digest::Sha256Digest()
    : _state(initialState),
      _compress(sha256::detail::compressFunction(sha256::detail::activeImplementation())) {}

void Sha256Digest::ensureOpen() const {
  if (_closed) {
    throw StateError(QStringLiteral("The digest is already closed."));
  }
}

void Sha256Digest::add(QByteArrayView bytes) {
  ensureOpen();
  if (bytes.isEmpty()) {
    return;
  }
  _count += bytes.size();
  const auto* input = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t remaining = static_cast<std::size_t>(bytes.size());
  if (_pendingLength > 0) {
    const std::size_t take = std::min<std::size_t>(64 - _pendingLength, remaining);
    std::memcpy(_pending.data() + _pendingLength, input, take);
    _pendingLength += static_cast<int>(take);
    input += take;
    remaining -= take;
    if (_pendingLength < 64) {
      return;
    }
    _compress(_state.data(), _pending.data(), 1);
    _pendingLength = 0;
  }
  const std::size_t blocks = remaining / 64;
  if (blocks > 0) {
    _compress(_state.data(), input, blocks);
    input += blocks * 64;
    remaining -= blocks * 64;
  }
  std::memcpy(_pending.data(), input, remaining);
  _pendingLength = static_cast<int>(remaining);
}

QByteArray Sha256Digest::close() {
  ensureOpen();
  _closed = true;
  // One or two final blocks: the pending bytes, 0x80, zeros, the bit count.
  unsigned char tail[128] = {};
  std::memcpy(tail, _pending.data(), _pendingLength);
  tail[_pendingLength] = 0x80;
  const std::size_t tailLength = _pendingLength < 56 ? 64 : 128;
  const std::uint64_t bits = static_cast<std::uint64_t>(_count) * 8;
  for (int i = 0; i < 8; ++i) {
    tail[tailLength - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
  }
  _compress(_state.data(), tail, tailLength / 64);
  _pendingLength = 0;

  QByteArray digest(32, Qt::Uninitialized);
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 4; ++j) {
      digest[4 * i + j] = static_cast<char>(_state[i] >> (24 - 8 * j));
    }
  }
  return digest;
}

namespace sha256 {

QString hexDigest(QByteArrayView bytes) {
  return QString::fromLatin1(bytes.toByteArray().toHex());
}

QString sha256Bytes(QByteArrayView bytes) {
  Sha256Digest digest;
  digest.add(bytes);
  return hexDigest(digest.close());
}

QCoro::Task<QString> sha256File(QString path) {
  const QString digest = co_await finishDigest(Sha256Digest(), path, 0);
  co_return digest;
}

std::optional<QString> smallFileDigest(int descriptor, qint64 size) {
  Sha256Digest digest;
  if (size > inlineDigestBytes || !addDescriptorBytes(digest, descriptor, 0, size)) {
    return std::nullopt;
  }
  return hexDigest(digest.close());
}

GrowingFileDigest::GrowingFileDigest(QString path, qint64 stepBytes)
    : _path(std::move(path)), _stepBytes(stepBytes) {}

void GrowingFileDigest::take(const Step& step) {
  if (step.failure) {
    _failed = true;
  } else {
    _digest = step.digest;
    _hashed = step.end;
  }
}

void GrowingFileDigest::grewTo(qint64 size) {
  if (_step.isValid()) {
    if (!_step.isFinished()) {
      return;
    }
    take(_step.result());
    _step = {};
  }
  if (_failed || size - _hashed < _stepBytes) {
    return;
  }
  const auto work = [digest = _digest, path = _path, from = _hashed, to = size]() mutable {
    std::optional<QString> failure = addFileBytes(digest, path, from, to);
    return Step{digest, to, std::move(failure)};
  };
  _step = QtConcurrent::run(work);
}

QCoro::Task<QString> GrowingFileDigest::finish(int descriptor, qint64 size) {
  if (_step.isValid()) {
    const Step step = co_await _step;
    _step = {};
    take(step);
  }
  if (!_failed && size >= _hashed && size - _hashed <= inlineDigestBytes) {
    Sha256Digest digest = _digest;
    if (addDescriptorBytes(digest, descriptor, _hashed, size)) {
      co_return sha256::hexDigest(digest.close());
    }
  }
  // Not the size it should be, or unreadable this way: the path says what it holds.
  const QString digest = co_await finish();
  co_return digest;
}

QCoro::Task<QString> GrowingFileDigest::finish() {
  if (_step.isValid()) {
    const Step step = co_await _step;
    _step = {};
    take(step);
  }
  // A step that could not read, or a file now shorter than what was hashed,
  // leaves the whole file to one pass: it gives the digest of what the file
  // holds, or reports why it cannot be read.
  if (_failed || QFileInfo(_path).size() < _hashed) {
    const QString whole = co_await sha256File(_path);
    co_return whole;
  }
  const QString digest = co_await finishDigest(_digest, _path, _hashed);
  co_return digest;
}

}  // namespace sha256
