// SHA-256 throughput: our digest against OpenSSL's EVP on the same 512 MiB,
// once in memory and once streamed from a file, in the same run. Prints MB/s
// (10^6 bytes per second) of each and the ratio ours / OpenSSL. Each figure
// is the best of a few rounds, so a busy moment on the machine does not
// decide it. The file is read right after it was written, so it mostly comes
// from the page cache: the figure is the hashing, not the disk.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <qcoro/qcorotask.h>

#include "services/sha256/sha256.h"

namespace {

using Clock = std::chrono::steady_clock;
using sha256::detail::Implementation;

constexpr qint64 dataSize = qint64(512) << 20;
constexpr int rounds = 3;
constexpr qint64 fileChunk = 1 << 20;  // the same read size as sha256File

QString hex(const unsigned char* bytes, unsigned length) {
  return sha256::hexDigest(QByteArrayView(reinterpret_cast<const char*>(bytes), length));
}

QString openSslMemory(const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, EVP_sha256(), nullptr);
  return hex(out, length);
}

QString openSslFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return {};
  }
  const auto buffer = std::make_unique<char[]>(fileChunk);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  for (qint64 read; (read = file.read(buffer.get(), fileChunk)) > 0;) {
    EVP_DigestUpdate(context, buffer.get(), static_cast<size_t>(read));
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(context, out, &length);
  EVP_MD_CTX_free(context);
  return hex(out, length);
}

// Wall time of one run, in seconds; `digest` receives the result.
double timed(const std::function<QString()>& run, QString& digest) {
  const auto start = Clock::now();
  digest = run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double megabytesPerSecond(double seconds) { return static_cast<double>(dataSize) / seconds / 1e6; }

bool compare(const char* what, const std::function<QString()>& ours,
             const std::function<QString()>& reference) {
  QString ourDigest, referenceDigest;
  double ourSeconds = 1e100, referenceSeconds = 1e100;
  // Rounds alternate, so both see the same machine state; the best of each counts.
  for (int i = 0; i < rounds; ++i) {
    referenceSeconds = std::min(referenceSeconds, timed(reference, referenceDigest));
    ourSeconds = std::min(ourSeconds, timed(ours, ourDigest));
  }
  const double ourRate = megabytesPerSecond(ourSeconds);
  const double referenceRate = megabytesPerSecond(referenceSeconds);
  std::printf("%-26s ours %8.1f MB/s   OpenSSL %8.1f MB/s   ratio %.3f\n", what, ourRate,
              referenceRate, ourRate / referenceRate);
  if (ourDigest != referenceDigest) {
    std::printf("  DIGESTS DIFFER: %s vs %s\n", qPrintable(ourDigest), qPrintable(referenceDigest));
    return false;
  }
  return true;
}

const char* implementationName(Implementation implementation) {
  switch (implementation) {
    case Implementation::x86ShaExtensions:
      return "x86 SHA extensions";
    case Implementation::armSha2:
      return "ARMv8 SHA2";
    case Implementation::portable:
      break;
  }
  return "portable";
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);

  QByteArray data(dataSize, Qt::Uninitialized);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (qint64 i = 0; i + 8 <= dataSize; i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(data.data() + i, &x, 8);
  }

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  {
    QFile file(path);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) || file.write(data) != dataSize) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      return 1;
    }
  }

  const Implementation best = sha256::detail::bestImplementation();
  std::printf("SHA-256 of %lld MiB; our implementation: %s\n", static_cast<long long>(dataSize >> 20),
              implementationName(best));

  bool ok = true;
  const auto oursMemory = [&data] { return sha256::sha256Bytes(data); };
  const auto referenceMemory = [&data] { return openSslMemory(data); };
  const auto oursFile = [&path] { return QCoro::waitFor(sha256::sha256File(path)); };
  const auto referenceFile = [&path] { return openSslFile(path); };
  ok &= compare("memory", oursMemory, referenceMemory);
  ok &= compare("file", oursFile, referenceFile);
  if (best != Implementation::portable) {
    sha256::detail::forceImplementation(Implementation::portable);
    ok &= compare("memory, portable code", oursMemory, referenceMemory);
    sha256::detail::forceImplementation(std::nullopt);
  }
  return ok ? 0 : 1;
}
