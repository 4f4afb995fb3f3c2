// SHA-256 throughput: each of our implementations that this CPU offers
// against OpenSSL's EVP on the same 512 MiB, once in memory and once
// streamed from a file, in the same run. Prints MB/s (10^6 bytes per
// second), cycles per byte and the ratio ours / OpenSSL of each. Cycles are
// those of the time-stamp counter, the CPU's fixed reference clock (its
// rate is printed); a core that runs faster than that does more cycles of
// its own per byte. Each figure is the best of a few rounds, which
// alternate between the contestants so that all see the same machine
// state. The file is read right after it was written, so it mostly comes
// from the page cache: the figure is the hashing, not the disk.
//
// On a CPU with SHA extensions the program then runs itself again with
// OpenSSL's use of them masked (OPENSSL_ia32cap), which stands in for a CPU
// without them: there our vector code meets OpenSSL's.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <openssl/evp.h>
#include <qcoro/qcorotask.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#define KV_BENCH_TSC 1
#endif

#include "common/openssl_sha256.h"
#include "services/sha256/sha256.h"

namespace {

using Clock = std::chrono::steady_clock;
using sha256::detail::Implementation;

constexpr qint64 dataSize = qint64(512) << 20;
constexpr int rounds = 3;
constexpr qint64 fileChunk = 1 << 20;  // the same read size as sha256File
// OpenSSL's capability bits: in the second word, CPUID leaf 7's EBX, whose
// bit 29 is the SHA extensions.
constexpr const char* openSslWithoutSha = ":~0x20000000";

std::uint64_t ticks() {
#if KV_BENCH_TSC
  return __rdtsc();
#else
  return 0;
#endif
}

// Time-stamp counter ticks per second; 0 where there is none.
double tickRate() {
#if KV_BENCH_TSC
  const auto start = Clock::now();
  const std::uint64_t first = ticks();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::uint64_t last = ticks();
  return static_cast<double>(last - first) / std::chrono::duration<double>(Clock::now() - start).count();
#else
  return 0;
#endif
}

QString hex(const unsigned char* bytes, unsigned length) {
  return sha256::hexDigest(QByteArrayView(reinterpret_cast<const char*>(bytes), length));
}

QString openSslMemory(const QByteArray& data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_Digest(data.constData(), static_cast<size_t>(data.size()), out, &length, EVP_sha256(), nullptr);
  return hex(out, length);
}

// One contestant: OpenSSL (no implementation) or one of ours.
struct Contestant {
  Contestant(std::string label, std::optional<Implementation> implementation)
      : label(std::move(label)), implementation(implementation) {}

  std::string label;
  std::optional<Implementation> implementation;
  double seconds = 1e100;
  std::uint64_t ticks = 0;
  QString digest;
};

// Best of `rounds` for every contestant on `run`; false when a digest
// differs from OpenSSL's (the first contestant).
bool measure(std::vector<Contestant>& contestants, const std::function<QString(const Contestant&)>& run) {
  for (int i = 0; i < rounds; ++i) {
    for (Contestant& c : contestants) {
      sha256::detail::forceImplementation(c.implementation);
      const auto start = Clock::now();
      const std::uint64_t first = ticks();
      c.digest = run(c);
      const std::uint64_t spent = ticks() - first;
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      if (seconds < c.seconds) {
        c.seconds = seconds;
        c.ticks = spent;
      }
    }
  }
  sha256::detail::forceImplementation(std::nullopt);
  bool same = true;
  for (const Contestant& c : contestants) {
    if (c.digest != contestants.front().digest) {
      std::printf("  DIGESTS DIFFER: %s gives %s, OpenSSL %s\n", c.label.c_str(), qPrintable(c.digest),
                  qPrintable(contestants.front().digest));
      same = false;
    }
  }
  return same;
}

struct Figures {
  double rate = 0;          // MB/s
  double cyclesPerByte = 0;  // 0 without a time-stamp counter
};

Figures figures(const Contestant& c) {
  return {static_cast<double>(dataSize) / c.seconds / 1e6,
          static_cast<double>(c.ticks) / static_cast<double>(dataSize)};
}

void printFigures(const Figures& f) {
  if (f.cyclesPerByte > 0) {
    std::printf("  %8.1f %6.2f", f.rate, f.cyclesPerByte);
  } else {
    std::printf("  %8.1f %6s", f.rate, "-");
  }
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

  const QByteArray mask = qgetenv("OPENSSL_ia32cap");
  const double rate = tickRate();
  std::printf("SHA-256 of %lld MiB, best of %d rounds; best implementation here: %s\n",
              static_cast<long long>(dataSize >> 20), rounds,
              std::string(sha256::detail::name(sha256::detail::bestImplementation())).c_str());
  if (rate > 0) {
    std::printf("c/B: time-stamp counter cycles per byte, %.3f GHz\n", rate / 1e9);
  }
  if (mask.isEmpty()) {
    std::printf("OpenSSL with every path it has (OPENSSL_ia32cap unset)\n");
  } else {
    std::printf("OpenSSL with OPENSSL_ia32cap=%s\n", mask.constData());
  }

  std::vector<Contestant> memory{Contestant("OpenSSL", std::nullopt)};
  for (const Implementation implementation : sha256::detail::allImplementations) {
    if (sha256::detail::isAvailable(implementation)) {
      memory.emplace_back(std::string(sha256::detail::name(implementation)), implementation);
    }
  }
  std::vector<Contestant> file = memory;
  const auto hashMemory = [&data](const Contestant& c) {
    return c.implementation ? sha256::sha256Bytes(data) : openSslMemory(data);
  };
  const auto hashFile = [&path](const Contestant& c) {
    return c.implementation ? QCoro::waitFor(sha256::sha256File(path))
                            : sha256::hexDigest(openSslSha256OfFile(path, fileChunk));
  };
  bool ok = measure(memory, hashMemory);
  ok &= measure(file, hashFile);

  std::printf("%-10s  %-22s  %s\n", "", "memory", "file");
  std::printf("%-10s  %8s %6s %6s  %8s %6s %6s\n", "", "MB/s", "c/B", "ratio", "MB/s", "c/B", "ratio");
  const Figures memoryReference = figures(memory.front());
  const Figures fileReference = figures(file.front());
  for (std::size_t i = 1; i < memory.size(); ++i) {
    const Figures m = figures(memory[i]);
    const Figures f = figures(file[i]);
    std::printf("%-10s", memory[i].label.c_str());
    printFigures(m);
    std::printf(" %6.3f", m.rate / memoryReference.rate);
    printFigures(f);
    std::printf(" %6.3f\n", f.rate / fileReference.rate);
  }
  std::printf("%-10s", "OpenSSL");
  printFigures(memoryReference);
  std::printf(" %6s", "");
  printFigures(fileReference);
  std::printf("\n");
  std::fflush(stdout);

  if (mask.isEmpty() && sha256::detail::isAvailable(Implementation::x86ShaExtensions)) {
    QProcess masked;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OPENSSL_ia32cap"), QString::fromLatin1(openSslWithoutSha));
    masked.setProcessEnvironment(environment);
    masked.setProcessChannelMode(QProcess::ForwardedChannels);
    std::printf("\nAgain, OpenSSL without its SHA-extension path, as on a CPU without them:\n");
    std::fflush(stdout);
    masked.start(QCoreApplication::applicationFilePath(), {});
    ok &= masked.waitForFinished(-1) && masked.exitStatus() == QProcess::NormalExit && masked.exitCode() == 0;
  }
  return ok ? 0 : 1;
}
