// Folders of many files over loopback: 2,000 files of 4 KiB and 200 files of
// 1 MiB, each sent between two kestrovane-peer processes running the engine
// alone (listen and send, version 6) and between two running the
// application's controller (app mode: the queue, the history, the received
// items), against a tar of the same folder piped through a TCP socket in the
// same run (tar writing into the socket, tar reading from it). A peer's time
// runs from the receiver's acceptance to its end, off the receiver's log, so
// that the programs' start-up and the manifest are not in it; tar's runs from
// its start to the receiving tar's end.
//
// Prints each time, the controller against the engine (aim: at most 1.3),
// and the engine's time beyond tar's per file, also in round trips of a bare
// ping-pong of 64 KiB frames over loopback measured in the same run (aim: at
// most 4 for the small files, whose data is a block each; a folder of large
// files costs its blocks' round trips as well).
//
// Best of KV_BENCH_FILES_ROUNDS (3) alternating rounds. KV_BENCH_FILES_SMALL
// sets another count of small files, for a look at larger folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include "common/peer_runs.h"
#include "common/ping_pong.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_runs::awaitLine;

constexpr int kPingRoundTrips = 4096;

int rounds() {
  const int n = qEnvironmentVariableIntValue("KV_BENCH_FILES_ROUNDS");
  return n > 0 ? n : 3;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --tar-receive FOLDER: prints its port, takes one connection and unpacks
// what it brings into FOLDER.
int tarReceive(const char* folder) {
  const int server = bench_runs::listenAndPrintPort();
  const int connection = server < 0 ? -1 : ::accept(server, nullptr, nullptr);
  if (connection < 0 || ::dup2(connection, STDIN_FILENO) < 0) {
    std::perror("tar receiver");
    return 1;
  }
  ::execlp("tar", "tar", "-x", "-f", "-", "-C", folder, static_cast<char*>(nullptr));
  std::perror("tar");
  return 1;
}

// --tar-send PORT PARENT NAME: packs PARENT/NAME into a connection to PORT.
int tarSend(const char* port, const char* parent, const char* name) {
  const int socket = bench_runs::connectTo("127.0.0.1", port);
  if (socket < 0 || ::dup2(socket, STDOUT_FILENO) < 0) {
    std::perror("tar sender");
    return 1;
  }
  ::execlp("tar", "tar", "-c", "-f", "-", "-C", parent, name, static_cast<char*>(nullptr));
  std::perror("tar");
  return 1;
}

QString self() { return QCoreApplication::applicationFilePath(); }
QString peerProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestrovane-peer"); }

struct Folder {
  QString parent;
  QString name;
  int files = 0;
  qint64 fileSize = 0;
  QString path() const { return parent + QLatin1Char('/') + name; }
  qint64 bytes() const { return files * fileSize; }
};

// Files of bytes that do not compress, each file's its own.
bool writeFolder(const Folder& folder) {
  if (!QDir().mkpath(folder.path())) return false;
  QByteArray noise(2 * folder.fileSize + 8, Qt::Uninitialized);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (qsizetype i = 0; i + 8 <= noise.size(); i += 8) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    std::memcpy(noise.data() + i, &x, 8);
  }
  for (int i = 0; i < folder.files; ++i) {
    QFile file(folder.path() + QStringLiteral("/file %1.bin").arg(i, 5, 10, QLatin1Char('0')));
    const qint64 start = (static_cast<qint64>(i) * 4099) % folder.fileSize;
    if (!file.open(QIODevice::WriteOnly) || file.write(noise.constData() + start, folder.fileSize) != folder.fileSize) {
      return false;
    }
  }
  return true;
}

// Whether `received` holds as many files and bytes as the folder sent; says
// what differs.
bool arrivedWhole(const QString& received, const Folder& folder) {
  int files = 0;
  qint64 bytes = 0;
  for (QDirIterator it(received, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    it.next();
    ++files;
    bytes += it.fileInfo().size();
  }
  if (files != folder.files || bytes != folder.bytes()) {
    std::fprintf(stderr, "%s holds %d files of %lld bytes\n", qPrintable(received), files,
                 static_cast<long long>(bytes));
    return false;
  }
  return true;
}

std::optional<double> tarCopy(const Folder& folder, const QString& output) {
  QDir().mkpath(output);
  QProcess receiver;
  receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  receiver.start(self(), {QStringLiteral("--tar-receive"), output});
  const auto port = awaitLine(receiver, QRegularExpression(QStringLiteral("^port (\\d+)$")));
  if (!port.hasMatch()) return std::nullopt;
  const auto start = Clock::now();
  QProcess sender;
  sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sender.start(self(), {QStringLiteral("--tar-send"), port.captured(1), folder.parent, folder.name});
  sender.waitForFinished(bench_runs::kProcessTimeoutMs);
  receiver.waitForFinished(bench_runs::kProcessTimeoutMs);
  const double elapsed = seconds(start);
  if (sender.exitCode() != 0 || receiver.exitCode() != 0 ||
      !arrivedWhole(output + QLatin1Char('/') + folder.name, folder)) {
    return std::nullopt;
  }
  return elapsed;
}

std::optional<double> pingPong() {
  QProcess server;
  server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  server.start(self(), {QStringLiteral("--ping-server")});
  const auto port = awaitLine(server, QRegularExpression(QStringLiteral("^port (\\d+)$")));
  if (!port.hasMatch()) return std::nullopt;
  QProcess client;
  client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  client.start(self(), {QStringLiteral("--ping-client"), QStringLiteral("127.0.0.1"), port.captured(1),
                        QString::number(kPingRoundTrips)});
  const auto done = awaitLine(client, QRegularExpression(QStringLiteral("^seconds ([0-9.]+)$")));
  client.waitForFinished(bench_runs::kProcessTimeoutMs);
  server.waitForFinished(10'000);
  if (!done.hasMatch()) return std::nullopt;
  return done.captured(1).toDouble() / kPingRoundTrips;
}

using bench_runs::Ends;

std::optional<double> peerTransfer(const Folder& folder, const QString& peers, Ends ends) {
  const auto run = bench_runs::runPeerPair(peerProgram(), folder.path(), peers, ends);
  if (!run) return std::nullopt;
  const QString received =
      run->listening.value(QStringLiteral("receiveFolder")).toString() + QLatin1Char('/') + folder.name;
  if (!arrivedWhole(received, folder)) return std::nullopt;
  return run->seconds;
}

struct Best {
  double tar = 1e100, engine = 1e100, app = 1e100;
};

// Alternating rounds of the three for one folder; the best of each.
std::optional<Best> measure(const Folder& folder, const QString& work) {
  Best best;
  for (int round = 0; round < rounds(); ++round) {
    const QString output = work + QStringLiteral("/tar");
    // Each run starts with the writes of the one before on disk.
    ::sync();
    const auto tar = tarCopy(folder, output);
    QDir(output).removeRecursively();
    std::optional<double> engine, app;
    for (const Ends ends : round % 2 == 0 ? std::array{Ends::engine, Ends::app} : std::array{Ends::app, Ends::engine}) {
      const QString peers = work + QStringLiteral("/peers");
      ::sync();
      (ends == Ends::app ? app : engine) = peerTransfer(folder, peers, ends);
      QDir(peers).removeRecursively();
    }
    if (!tar || !engine || !app) {
      std::fprintf(stderr, "%s: round %d failed\n", qPrintable(folder.name), round);
      return std::nullopt;
    }
    best.tar = std::min(best.tar, *tar);
    best.engine = std::min(best.engine, *engine);
    best.app = std::min(best.app, *app);
  }
  return best;
}

bool hasShaExtensions() {
  QFile file(QStringLiteral("/proc/cpuinfo"));
  if (!file.open(QIODevice::ReadOnly)) return false;
  static const QRegularExpression flag(QStringLiteral("^flags\\s*:.*\\b(sha_ni|sha2)\\b"),
                                       QRegularExpression::MultilineOption);
  return flag.match(QString::fromLatin1(file.readAll())).hasMatch();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--tar-receive") == 0) return tarReceive(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--tar-send") == 0) return tarSend(argv[2], argv[3], argv[4]);
  if (argc == 2 && std::strcmp(argv[1], "--ping-server") == 0) return bench_runs::pingServer();
  if (argc == 5 && std::strcmp(argv[1], "--ping-client") == 0) {
    return bench_runs::pingClient(argv[2], argv[3], argv[4]);
  }
  QCoreApplication application(argc, argv);

  QTemporaryDir dir;
  const int smallCount = qEnvironmentVariableIntValue("KV_BENCH_FILES_SMALL");
  const Folder folders[] = {
      {dir.filePath(QStringLiteral("source")), QStringLiteral("small"), smallCount > 0 ? smallCount : 2000, 4096},
      {dir.filePath(QStringLiteral("source")), QStringLiteral("large"), 200, 1 << 20},
  };
  for (const Folder& folder : folders) {
    if (!dir.isValid() || !writeFolder(folder)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(folder.path()));
      return 1;
    }
  }
  std::printf("folders over loopback, two processes each, best of %d rounds; %d processors, SHA extensions %s, "
              "load %s\n",
              rounds(), QThread::idealThreadCount(), hasShaExtensions() ? "yes" : "no",
              qPrintable(bench_runs::loadAverage()));
  const auto roundTrip = pingPong();
  if (!roundTrip) {
    std::fprintf(stderr, "the ping-pong failed\n");
    return 1;
  }
  std::printf("bare ping-pong of 64 KiB frames: %.1f us per round trip\n", *roundTrip * 1e6);
  for (const Folder& folder : folders) {
    const auto best = measure(folder, dir.filePath(QStringLiteral("work")));
    if (!best) return 1;
    const double perFile = (best->engine - best->tar) / folder.files;
    std::printf("%d files of %lld KiB (%s)\n", folder.files, static_cast<long long>(folder.fileSize >> 10),
                qPrintable(folder.name));
    std::printf("  tar through TCP   %8.3f s\n", best->tar);
    std::printf("  engine            %8.3f s   %7.1f us per file beyond tar, %.2f ping-pong round trips%s\n",
                best->engine, perFile * 1e6, perFile / *roundTrip,
                folder.fileSize <= static_cast<qint64>(bench_runs::kDataBlock) ? " (aim: at most 4)" : "");
    std::printf("  controller        %8.3f s   ratio controller / engine %.3f (aim: at most 1.3)\n", best->app,
                best->app / best->engine);
    std::fflush(stdout);
  }
  std::printf("load at the end %s\n", qPrintable(bench_runs::loadAverage()));
  return 0;
}
