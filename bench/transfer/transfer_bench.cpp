// Transfer throughput: one file of 1 GiB sent between two kestrovane-peer
// processes over loopback (version 6: encryption, stop-and-wait blocks, the
// sender's and the receiver's digests, publishing), against a plain TCP copy
// of the same file between two processes of this program in the same run
// (read, send, receive, write); and the same between two peers in app mode,
// where the application's controller runs each end (queue, history, progress
// reports), against the plain peers. Prints MB/s (10^6 bytes per second), the
// ratios, and each receiver's peak resident memory (VmHWM; for the peer also
// before the transfer, which is what the libraries take). A peer pair is timed
// over the sender's whole run, start-up and teardown included; the transfer
// phase alone (the receiver's acceptance to its end, off its log) is printed
// beside, so that a cost of the controller's start-up is told apart from one
// it adds to every block.
// Each figure is the best of KV_BENCH_TRANSFER_ROUNDS (3) alternating rounds;
// more of them steady the figures on a machine whose rate moves from run to
// run. The file comes mostly from the page cache: the figures are the
// transfer, not the disk.
//
// Both ends hash every entry while it moves, so the transfer is also held
// against OpenSSL's SHA-256 of the same file in the same run. The peers
// inherit the environment: KV_SHA256_IMPLEMENTATION picks their SHA-256
// code, OPENSSL_ia32cap masks OpenSSL's paths (here and in the peers), so
// that a CPU without SHA extensions can be played on one that has them.
//
// KV_BENCH_TRANSFER_MIB sets another size, for a quick look.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/openssl_sha256.h"
#include "common/peer_runs.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_runs::awaitLine;

int rounds() {
  const int n = qEnvironmentVariableIntValue("KV_BENCH_TRANSFER_ROUNDS");
  return n > 0 ? n : 3;
}
constexpr std::size_t copyBuffer = 256 * 1024;
constexpr int processTimeoutMs = bench_runs::kProcessTimeoutMs;

qint64 dataSize() {
  const qint64 mib = qEnvironmentVariableIntValue("KV_BENCH_TRANSFER_MIB");
  return (mib > 0 ? mib : 1024) << 20;
}

double seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The plain copy's receiving end: prints its port, takes one connection,
// writes everything it receives to `output`, then prints the byte count and
// its own peak memory.
int rawReceive(const char* output) {
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 1) != 0 ||
      ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("raw receiver");
    return 1;
  }
  std::printf("port %d\n", ntohs(address.sin_port));
  std::fflush(stdout);
  const int connection = ::accept(server, nullptr, nullptr);
  const int file = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (connection < 0 || file < 0) {
    std::perror("raw receiver");
    return 1;
  }
  const long long total = bench_runs::copySocketToFile(connection, file, copyBuffer);
  if (total < 0) return 1;
  ::close(file);
  ::close(connection);
  std::printf("received %lld peak %lld\n", total, bench_runs::peakResidentKib(::getpid()));
  return 0;
}

struct Run {
  double seconds = 0;
  qint64 receiverPeakKib = 0;
  qint64 receiverIdleKib = 0;  // the listening peer before the transfer
  double phase = 0;            // a peer pair's acceptance to its end
};

std::optional<Run> rawCopy(const QString& source, const QString& output) {
  QProcess receiver;
  receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  receiver.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--raw-receive"), output});
  const auto port = awaitLine(receiver, QRegularExpression(QStringLiteral("^port (\\d+)$")));
  if (!port.hasMatch()) return std::nullopt;

  const auto start = Clock::now();
  const int file = ::open(QFile::encodeName(source).constData(), O_RDONLY);
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port.captured(1).toInt()));
  if (file < 0 || socket < 0 ||
      ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("raw sender");
    return std::nullopt;
  }
  if (!bench_runs::copyFileToSocket(file, socket, copyBuffer)) return std::nullopt;
  ::close(file);
  ::shutdown(socket, SHUT_WR);
  const auto done = awaitLine(receiver, QRegularExpression(QStringLiteral("^received (\\d+) peak (\\d+)$")));
  ::close(socket);
  receiver.waitForFinished(processTimeoutMs);
  if (!done.hasMatch() || done.captured(1).toLongLong() != dataSize()) return std::nullopt;
  return Run{seconds(start), done.captured(2).toLongLong()};
}

QString peerProgram() {
  return QCoreApplication::applicationDirPath() + QStringLiteral("/kestrovane-peer");
}

using bench_runs::Ends;

// One send between two fresh peers with folders of their own.
std::optional<Run> peerTransfer(const QString& source, const QString& folder, Ends ends) {
  const auto run = bench_runs::runPeerPair(peerProgram(), source, folder, ends);
  if (!run) return std::nullopt;
  const QFileInfo received(run->listening.value(QStringLiteral("receiveFolder")).toString() + QLatin1Char('/') +
                           QFileInfo(source).fileName());
  if (received.size() != dataSize()) {
    std::fprintf(stderr, "the received file has %lld bytes\n", static_cast<long long>(received.size()));
    return std::nullopt;
  }
  return Run{run->senderLifetime, run->receiverPeakKib, run->receiverIdleKib, run->seconds};
}

// Seconds that OpenSSL takes to hash the file as the peers read it; empty
// when it cannot be read.
std::optional<double> openSslHashing(const QString& source) {
  const auto start = Clock::now();
  if (openSslSha256OfFile(source, 1 << 20).isEmpty()) {
    return std::nullopt;
  }
  return seconds(start);
}

// "NAME=value" of a variable that is set, else "NAME unset".
QString setting(const char* name) {
  return qEnvironmentVariableIsSet(name) ? QStringLiteral("%1=%2").arg(QLatin1String(name), qEnvironmentVariable(name))
                                         : QStringLiteral("%1 unset").arg(QLatin1String(name));
}

double megabytesPerSecond(double s) { return static_cast<double>(dataSize()) / s / 1e6; }
double mebibytes(qint64 kib) { return static_cast<double>(kib) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--raw-receive") == 0) {
    return rawReceive(argv[2]);
  }
  QCoreApplication app(argc, argv);

  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("payload.bin"));
  if (!dir.isValid() || !bench_runs::writeSource(source, dataSize())) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(source));
    return 1;
  }
  std::printf("one file of %lld MiB over loopback, two processes, best of %d rounds\n",
              static_cast<long long>(dataSize() >> 20), rounds());
  std::printf("SHA-256: %s, %s\n", qPrintable(setting("KV_SHA256_IMPLEMENTATION")),
              qPrintable(setting("OPENSSL_ia32cap")));

  Run raw{1e100, 0, 0, 1e100}, ours{1e100, 0, 0, 1e100}, apps{1e100, 0, 0, 1e100};
  double hashing = 1e100;
  const auto keepBest = [](Run& best, const Run& run) {
    best.seconds = std::min(best.seconds, run.seconds);
    best.receiverPeakKib = std::max(best.receiverPeakKib, run.receiverPeakKib);
    best.receiverIdleKib = std::max(best.receiverIdleKib, run.receiverIdleKib);
    best.phase = std::min(best.phase, run.phase);
  };
  // Each run starts with the earlier run's writes on disk, so that none pays
  // for another's write-back.
  const auto written = [] { ::sync(); };
  for (int round = 0; round < rounds(); ++round) {
    const auto reference = openSslHashing(source);
    if (!reference) {
      std::fprintf(stderr, "could not read %s\n", qPrintable(source));
      return 1;
    }
    hashing = std::min(hashing, *reference);
    const QString output = dir.filePath(QStringLiteral("raw.bin"));
    written();
    const auto plain = rawCopy(source, output);
    QFile::remove(output);
    // The two kinds of peer pairs take turns going first.
    std::optional<Run> peers, withControllers;
    for (const Ends ends : round % 2 == 0 ? std::array{Ends::engine, Ends::app} : std::array{Ends::app, Ends::engine}) {
      const QString folders = dir.filePath(QStringLiteral("peers-%1").arg(round));
      written();
      (ends == Ends::app ? withControllers : peers) = peerTransfer(source, folders, ends);
      QDir(folders).removeRecursively();
    }
    if (!plain || !peers || !withControllers) {
      std::fprintf(stderr, "round %d failed\n", round);
      return 1;
    }
    keepBest(raw, *plain);
    keepBest(ours, *peers);
    keepBest(apps, *withControllers);
  }
  const double ratio = megabytesPerSecond(ours.seconds) / megabytesPerSecond(raw.seconds);
  const double appRatio = megabytesPerSecond(apps.seconds) / megabytesPerSecond(ours.seconds);
  std::printf("plain TCP copy   %8.1f MB/s   receiver peak %6.1f MiB\n", megabytesPerSecond(raw.seconds),
              mebibytes(raw.receiverPeakKib));
  std::printf("kestrovane-peer  %8.1f MB/s   receiver peak %6.1f MiB (aim: under 64 MiB; %.1f MiB listening idle)\n",
              megabytesPerSecond(ours.seconds), mebibytes(ours.receiverPeakKib), mebibytes(ours.receiverIdleKib));
  std::printf("kestrovane-peer app %6.1f MB/s   receiver peak %6.1f MiB\n", megabytesPerSecond(apps.seconds),
              mebibytes(apps.receiverPeakKib));
  std::printf("ratio ours / plain %.3f (aim: at least 0.25)\n", ratio);
  std::printf("OpenSSL SHA-256 of the file %8.1f MB/s; ratio kestrovane-peer / that %.3f (aim: at least 0.7)\n",
              megabytesPerSecond(hashing), megabytesPerSecond(ours.seconds) / megabytesPerSecond(hashing));
  std::printf("ratio app mode / plain peers %.3f (aim: at least 0.9)\n", appRatio);
  std::printf("the transfer phase alone: plain peers %.1f MB/s, app mode %.1f MB/s, ratio %.3f\n",
              megabytesPerSecond(ours.phase), megabytesPerSecond(apps.phase),
              megabytesPerSecond(apps.phase) / megabytesPerSecond(ours.phase));
  return 0;
}
