// Transfer speed over a simulated wired LAN. Three network namespaces: a
// sender host, a receiver host, and a middle one whose forwarder (a process of
// this program holding one TUN device in each host) releases every IP packet
// after its serialisation time at 1 Gbit/s (Ethernet framing counted) plus a
// fixed one-way delay, per direction, with a queue of 1000 packets. At round
// trips of 0.2 ms and 2 ms it prints in one run, medians of alternating runs:
//   - one file sent between two kestrovane-peer processes (version 6), timed
//     from the sender's verification code (connected, offer answered) to its
//     end, off the sender's log: the programs' start-up is not the transfer,
//   - a raw TCP copy of the same file (read, send, receive, write),
//   - a bare stop-and-wait ping-pong: a frame as long as a data block's
//     (65,569 bytes) out, an answer as long as its dataAck (125 bytes) back,
//     once per block of the file; the floor of any stop-and-wait transfer,
// with the ratio ours / ping-pong. The peers' data phase (from the ack of
// the fourth block to that of the last, read off the sender's log) is also
// given per block, against the ping-pong's round trip, and the same two
// figures over loopback. Given six processors or more, the forwarder's two
// directions spin on two of them and everything else runs on the rest.
//
// Needs root for the namespaces; prints why and succeeds without them (the
// loopback figures are still taken). KV_BENCH_LAN_MIB sets the size (256),
// KV_BENCH_LAN_RUNS the runs (3).
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "common/peer_runs.h"
#include "common/ping_pong.h"
#include "tests/support/netns.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_runs::awaitLine;
using bench_runs::connectTo;
using bench_runs::listenAndPrintPort;
using bench_runs::pingClient;
using bench_runs::pingServer;
using bench_runs::readAll;
using bench_runs::writeAll;

constexpr qint64 kBlock = bench_runs::kDataBlock;
constexpr std::size_t kCopyBuffer = 256 * 1024;
constexpr double kLinkBitsPerSecond = 1e9;
// Preamble, Ethernet header, frame check and the gap between frames.
constexpr int kEthernetOverhead = 38;
constexpr std::size_t kQueuePackets = 1000;
constexpr int kMtu = 1500;

const QString kSenderAddress = QStringLiteral("10.77.0.1");
const QString kReceiverAddress = QStringLiteral("10.77.0.2");
const QString kTunName = QStringLiteral("kvlan0");
// What addHost chose.
QString congestionControl;
// The processors of the forwarder's two directions, which nothing else
// uses; -1 where there are too few to give it any.
std::pair<int, int> forwarderProcessors{-1, -1};

qint64 dataSize() {
  const qint64 mib = qEnvironmentVariableIntValue("KV_BENCH_LAN_MIB");
  return (mib > 0 ? mib : 256) << 20;
}

int runs() {
  const int n = qEnvironmentVariableIntValue("KV_BENCH_LAN_RUNS");
  return n > 0 ? n : 3;
}

qint64 blocks() { return (dataSize() + kBlock - 1) / kBlock; }

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// --raw-receive FILE: takes one connection, writes what it brings to FILE,
// then answers with the byte count.
int rawReceive(const char* output) {
  const int server = listenAndPrintPort();
  const int connection = server < 0 ? -1 : ::accept(server, nullptr, nullptr);
  const int file = ::open(output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (connection < 0 || file < 0) {
    std::perror("raw receiver");
    return 1;
  }
  const long long total = bench_runs::copySocketToFile(connection, file, kCopyBuffer);
  if (total < 0) return 1;
  ::close(file);
  const bool answered = writeAll(connection, reinterpret_cast<const char*>(&total), sizeof total);
  ::close(connection);
  return answered ? 0 : 1;
}

// --raw-send HOST PORT FILE: prints "seconds S bytes N" from connecting to
// the receiver's answer.
int rawSend(const char* host, const char* port, const char* source) {
  const auto start = Clock::now();
  const int socket = connectTo(host, port);
  const int file = ::open(source, O_RDONLY);
  if (socket < 0 || file < 0) return 1;
  if (!bench_runs::copyFileToSocket(file, socket, kCopyBuffer)) return 1;
  ::shutdown(socket, SHUT_WR);
  long long total = 0;
  if (!readAll(socket, reinterpret_cast<char*>(&total), sizeof total)) return 1;
  std::printf("seconds %.6f bytes %lld\n", seconds(start), total);
  return 0;
}

// A TUN device named kTunName in the namespace `name`; -1 on failure.
int tunIn(const char* name) {
  const int ns = ::open((std::string("/run/netns/") + name).c_str(), O_RDONLY);
  if (ns < 0 || ::setns(ns, CLONE_NEWNET) != 0) {
    std::perror("setns");
    return -1;
  }
  ::close(ns);
  const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK);
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(request.ifr_name, kTunName.toLatin1().constData(), IFNAMSIZ - 1);
  if (fd < 0 || ::ioctl(fd, TUNSETIFF, &request) != 0) {
    std::perror("tun");
    return -1;
  }
  return fd;
}

// The processors this program may use.
std::vector<int> allowedProcessors() {
  cpu_set_t allowed;
  std::vector<int> processors;
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &allowed)) processors.push_back(cpu);
    }
  }
  return processors;
}

void keepTo(const std::vector<int>& processors, pthread_t thread) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : processors) CPU_SET(cpu, &set);
  ::pthread_setaffinity_np(thread, sizeof set, &set);
}

// With six processors or more, the last two go to the forwarder and the
// peers and the references run on the others; with fewer, everything shares
// them and the forwarder sleeps between packets. Says which.
void planProcessors() {
  std::vector<int> processors = allowedProcessors();
  if (processors.size() < 6) {
    std::printf("forwarder sleeping between packets (%zu processors)\n", processors.size());
    return;
  }
  forwarderProcessors = {processors[processors.size() - 2], processors.back()};
  processors.resize(processors.size() - 2);
  // Every process started from here on inherits this.
  keepTo(processors, ::pthread_self());
  std::printf("forwarder spinning on processors %d and %d, the rest on the other %zu\n", forwarderProcessors.first,
              forwarderProcessors.second, processors.size());
}

// One direction of the link: packets read from `in` leave for `out` once
// the link has serialised them and the delay has passed.
// A thread that sleeps until a packet is due is woken late (by hundreds of
// microseconds on a virtual machine), delaying packets that a wire would not:
// given a processor of its own, the thread spins instead (-1: it sleeps).
void forward(int in, int out, std::chrono::nanoseconds delay, int processor, const std::atomic<bool>& running) {
  const bool spinAlways = processor >= 0;
  if (spinAlways) {
    // Nothing else runs there. Not real-time: a real-time thread that never
    // sleeps is stopped for the last 50 ms of every second (the kernel keeps
    // 5 % for the rest), which stalled the link in both directions.
    keepTo({processor}, ::pthread_self());
  } else {
    // A busy machine would otherwise release packets late; spins are short.
    const sched_param priority{10};
    ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &priority);
  }
  struct Held {
    Clock::time_point due;
    std::size_t length;
    char bytes[kMtu + 64];
  };
  std::vector<Held> ring(kQueuePackets);
  Held dropped;
  std::size_t head = 0, count = 0;
  Clock::time_point lineFree = Clock::now();
  // Close to a packet's time the thread spins: a sleep would wake too late.
  constexpr auto spin = std::chrono::microseconds(40);
  while (running.load(std::memory_order_relaxed)) {
    const auto now = Clock::now();
    const auto wait = count == 0 ? std::chrono::nanoseconds(std::chrono::milliseconds(100))
                                 : std::chrono::nanoseconds(ring[head].due - now);
    if (!spinAlways && wait > spin) {
      const auto sleep = wait - spin;
      const timespec limit{static_cast<time_t>(sleep.count() / 1'000'000'000),
                           static_cast<long>(sleep.count() % 1'000'000'000)};
      pollfd readable{in, POLLIN, 0};
      ::ppoll(&readable, 1, &limit, nullptr);
    }
    for (;;) {
      // A full queue drops what arrives (read into a slot that stays free).
      Held& slot = count == kQueuePackets ? dropped : ring[(head + count) % kQueuePackets];
      const ssize_t got = ::read(in, slot.bytes, sizeof slot.bytes);
      if (got <= 0) break;
      if (&slot == &dropped) continue;
      const auto arrived = Clock::now();
      const auto wire = std::chrono::nanoseconds(
          static_cast<long long>((got + kEthernetOverhead) * 8 * 1e9 / kLinkBitsPerSecond));
      lineFree = std::max(lineFree, arrived) + wire;
      slot.length = static_cast<std::size_t>(got);
      slot.due = lineFree + delay;
      ++count;
    }
    for (const auto now2 = Clock::now(); count > 0 && ring[head].due <= now2;) {
      [[maybe_unused]] const ssize_t sent = ::write(out, ring[head].bytes, ring[head].length);
      head = (head + 1) % kQueuePackets;
      --count;
    }
  }
}

// --forward A B DELAY_US CPU_AB CPU_BA: joins the namespaces A and B through
// one TUN device in each, a direction spinning on each processor given (-1:
// sleeping); prints "ready" once both exist, runs until stdin closes.
int runForwarder(const char* a, const char* b, const char* delayMicroseconds, const char* cpuAB, const char* cpuBA) {
  const int self = ::open("/proc/self/ns/net", O_RDONLY);
  const int tunA = tunIn(a);
  const int tunB = tunIn(b);
  if (self < 0 || tunA < 0 || tunB < 0 || ::setns(self, CLONE_NEWNET) != 0) return 1;
  ::prctl(PR_SET_TIMERSLACK, 1UL);
  const auto delay = std::chrono::microseconds(std::atoll(delayMicroseconds));
  std::atomic<bool> running{true};
  std::thread ab([&] { forward(tunA, tunB, delay, std::atoi(cpuAB), running); });
  std::thread ba([&] { forward(tunB, tunA, delay, std::atoi(cpuBA), running); });
  std::printf("ready\n");
  std::fflush(stdout);
  char byte;
  while (::read(0, &byte, 1) > 0) {
  }
  running = false;
  ab.join();
  ba.join();
  return 0;
}

QString self() { return QCoreApplication::applicationFilePath(); }
QString peerProgram() { return QCoreApplication::applicationDirPath() + QStringLiteral("/kestrovane-peer"); }

// Starts `program` in the namespace `host` (here when empty).
void startIn(QProcess& process, const QString& host, const QString& program, const QStringList& arguments) {
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  if (host.isEmpty()) {
    process.start(program, arguments);
  } else {
    process.start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), host, program} +
                                             arguments);
  }
}

// Where each side runs and how the sender reaches the receiver.
struct Path {
  QString senderHost;    // empty: here
  QString receiverHost;  // empty: here
  QString receiverAddress;
};

std::optional<double> rawCopy(const Path& path, const QString& source, const QString& output) {
  QProcess receiver;
  startIn(receiver, path.receiverHost, self(), {QStringLiteral("--raw-receive"), output});
  const auto port = awaitLine(receiver, QRegularExpression(QStringLiteral("^port (\\d+)$")));
  if (!port.hasMatch()) return std::nullopt;
  QProcess sender;
  startIn(sender, path.senderHost, self(),
          {QStringLiteral("--raw-send"), path.receiverAddress, port.captured(1), source});
  const auto done = awaitLine(sender, QRegularExpression(QStringLiteral("^seconds ([0-9.]+) bytes (\\d+)$")));
  sender.waitForFinished(bench_runs::kProcessTimeoutMs);
  receiver.waitForFinished(bench_runs::kProcessTimeoutMs);
  QFile::remove(output);
  if (!done.hasMatch() || done.captured(2).toLongLong() != dataSize()) return std::nullopt;
  return done.captured(1).toDouble();
}

std::optional<double> pingPong(const Path& path) {
  QProcess server;
  startIn(server, path.receiverHost, self(), {QStringLiteral("--ping-server")});
  const auto port = awaitLine(server, QRegularExpression(QStringLiteral("^port (\\d+)$")));
  if (!port.hasMatch()) return std::nullopt;
  QProcess client;
  startIn(client, path.senderHost, self(),
          {QStringLiteral("--ping-client"), path.receiverAddress, port.captured(1), QString::number(blocks())});
  const auto done = awaitLine(client, QRegularExpression(QStringLiteral("^seconds ([0-9.]+)$")));
  client.waitForFinished(bench_runs::kProcessTimeoutMs);
  server.waitForFinished(10'000);
  if (!done.hasMatch()) return std::nullopt;
  return done.captured(1).toDouble();
}

struct PeerRun {
  double seconds = 0;            // from the verification code to the end
  double dataPhasePerBlock = 0;  // seconds
};

double monotonicSeconds(const QJsonObject& line) {
  return line.value(QStringLiteral("monotonicUs")).toDouble() / 1e6;
}

// One send between two fresh peers with folders of their own.
std::optional<PeerRun> peerTransfer(const Path& path, const QString& source, const QString& folder) {
  const QString receiverLog = folder + QStringLiteral("/receiver.log");
  const QString senderLog = folder + QStringLiteral("/sender.log");
  QDir().mkpath(folder);
  QProcess receiver;
  receiver.setStandardOutputFile(receiverLog);
  startIn(receiver, path.receiverHost, peerProgram(),
          {QStringLiteral("--folder"), folder + QStringLiteral("/receiver"), QStringLiteral("listen")});
  qint64 offset = 0;
  const auto listening = bench_runs::awaitLogEvent(receiverLog, offset, QStringLiteral("listening"), receiver);
  if (!listening) {
    std::fprintf(stderr, "the receiving peer did not start\n");
    return std::nullopt;
  }
  QProcess sender;
  sender.setStandardOutputFile(senderLog);
  startIn(sender, path.senderHost, peerProgram(),
          bench_runs::sendArguments(folder + QStringLiteral("/sender"), path.receiverAddress, *listening, source));
  sender.waitForFinished(bench_runs::kProcessTimeoutMs);
  const auto finished = bench_runs::awaitLogEvent(receiverLog, offset, QStringLiteral("finished"), receiver);
  receiver.terminate();
  receiver.waitForFinished(10'000);
  if (!bench_runs::transferWentThrough(sender, finished, *listening, source, dataSize())) return std::nullopt;
  // The sender reports progress every fourth acknowledged block; the first
  // report and the one of the whole file bound the data phase.
  const auto progressAt = [](qint64 bytes) {
    return [bytes](const QJsonObject& line) {
      return line.value(QStringLiteral("event")).toString() == QStringLiteral("progress") &&
             line.value(QStringLiteral("transferredBytes")).toInteger() == bytes;
    };
  };
  qint64 senderOffset = 0;
  const auto code = bench_runs::awaitLogEvent(senderLog, senderOffset, QStringLiteral("verificationCode"), sender);
  const auto first = bench_runs::awaitLogLine(senderLog, senderOffset, progressAt(4 * kBlock), sender);
  const auto last = bench_runs::awaitLogLine(senderLog, senderOffset, progressAt(dataSize()), sender);
  const auto end = bench_runs::awaitLogEvent(senderLog, senderOffset, QStringLiteral("finished"), sender);
  if (!code || !first || !last || !end || blocks() <= 4) {
    std::fprintf(stderr, "the sender did not report its progress\n");
    return std::nullopt;
  }
  return PeerRun{monotonicSeconds(*end) - monotonicSeconds(*code),
                 (monotonicSeconds(*last) - monotonicSeconds(*first)) / static_cast<double>(blocks() - 4)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double megabytesPerSecond(double s) { return static_cast<double>(dataSize()) / s / 1e6; }

// Alternating runs of the three over one path, then one table row each.
bool measure(const char* title, const Path& path, const QTemporaryDir& dir, const QString& source) {
  std::vector<double> raw, ping, ours, perBlock;
  for (int run = 0; run < runs(); ++run) {
    const auto plain = rawCopy(path, source, dir.filePath(QStringLiteral("raw.bin")));
    const auto bare = pingPong(path);
    const QString folders = dir.filePath(QStringLiteral("peers-%1").arg(run));
    const auto peers = peerTransfer(path, source, folders);
    QDir(folders).removeRecursively();
    if (!plain || !bare || !peers) {
      std::fprintf(stderr, "%s: run %d failed\n", title, run);
      return false;
    }
    raw.push_back(*plain);
    ping.push_back(*bare);
    ours.push_back(peers->seconds);
    perBlock.push_back(peers->dataPhasePerBlock);
  }
  const double pingSeconds = median(ping);
  const double pingRoundTrip = pingSeconds / static_cast<double>(blocks());
  const double block = median(perBlock);
  std::printf("%s\n", title);
  std::printf("  raw TCP copy      %7.1f MB/s\n", megabytesPerSecond(median(raw)));
  std::printf("  bare ping-pong    %7.1f MB/s   %7.1f us per round trip\n", megabytesPerSecond(pingSeconds),
              pingRoundTrip * 1e6);
  std::printf("  kestrovane-peer   %7.1f MB/s   ratio ours / ping-pong %.3f\n", megabytesPerSecond(median(ours)),
              pingSeconds / median(ours));
  std::printf("  data phase        %7.1f MB/s   %7.1f us per block, %.2f ping-pong round trips\n",
              static_cast<double>(kBlock) / block / 1e6, block * 1e6, block / pingRoundTrip);
  std::fflush(stdout);
  return true;
}

// Every host runs a congestion control that does not pace, whatever this
// machine's default is (one that paces spreads each block over its round
// trip): Debian's default where a namespace may choose it, else reno, which
// without losses grows its window the same way.
QString addHost(netns_testing::Lan& lan, const QString& label) {
  const QString host = lan.addHost(label);
  for (const QString& congestion : {QStringLiteral("cubic"), QStringLiteral("reno")}) {
    QProcess sysctl;
    sysctl.setProcessChannelMode(QProcess::MergedChannels);
    sysctl.start(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("exec"), host, QStringLiteral("sysctl"),
                                        QStringLiteral("-q"), QStringLiteral("-w"),
                                        QStringLiteral("net.ipv4.tcp_congestion_control=") + congestion});
    if (sysctl.waitForFinished(10'000) && sysctl.exitCode() == 0) {
      congestionControl = congestion;
      return host;
    }
  }
  throw std::runtime_error("no congestion control without pacing can be chosen");
}

// The three namespaces and the forwarder between the two hosts.
class SimulatedLan {
 public:
  explicit SimulatedLan(std::chrono::microseconds oneWay) {
    _path.senderHost = addHost(_lan, QStringLiteral("a"));
    _path.receiverHost = addHost(_lan, QStringLiteral("b"));
    const QString middle = _lan.addHost(QStringLiteral("m"));
    _path.receiverAddress = kReceiverAddress;
    startIn(_forwarder, middle, self(),
            {QStringLiteral("--forward"), _path.senderHost, _path.receiverHost, QString::number(oneWay.count()),
             QString::number(forwarderProcessors.first), QString::number(forwarderProcessors.second)});
    if (!awaitLine(_forwarder, QRegularExpression(QStringLiteral("^ready$"))).hasMatch()) {
      throw std::runtime_error("the forwarder did not start");
    }
    for (const auto& [host, address] : {std::pair{_path.senderHost, kSenderAddress},
                                        std::pair{_path.receiverHost, kReceiverAddress}}) {
      _lan.ip(host, {QStringLiteral("addr"), QStringLiteral("add"), address + QStringLiteral("/24"),
                     QStringLiteral("dev"), kTunName});
      _lan.ip(host, {QStringLiteral("link"), QStringLiteral("set"), kTunName, QStringLiteral("mtu"),
                     QString::number(kMtu), QStringLiteral("up")});
    }
  }
  ~SimulatedLan() {
    _forwarder.closeWriteChannel();
    if (!_forwarder.waitForFinished(5000)) _forwarder.kill();
  }
  const Path& path() const { return _path; }

 private:
  netns_testing::Lan _lan;
  QProcess _forwarder;
  Path _path;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--raw-receive") == 0) return rawReceive(argv[2]);
  if (argc == 5 && std::strcmp(argv[1], "--raw-send") == 0) return rawSend(argv[2], argv[3], argv[4]);
  if (argc == 2 && std::strcmp(argv[1], "--ping-server") == 0) return pingServer();
  if (argc == 5 && std::strcmp(argv[1], "--ping-client") == 0) return pingClient(argv[2], argv[3], argv[4]);
  if (argc == 7 && std::strcmp(argv[1], "--forward") == 0) {
    return runForwarder(argv[2], argv[3], argv[4], argv[5], argv[6]);
  }
  QCoreApplication app(argc, argv);
  // On a busy machine the figures would otherwise measure its other work:
  // every process of the runs inherits this (when allowed).
  ::setpriority(PRIO_PROCESS, 0, -15);

  QTemporaryDir dir;
  const QString source = dir.filePath(QStringLiteral("payload.bin"));
  if (!dir.isValid() || !bench_runs::writeSource(source, dataSize())) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(source));
    return 1;
  }
  std::printf("one file of %lld MiB (%lld blocks), medians of %d alternating runs\n",
              static_cast<long long>(dataSize() >> 20), static_cast<long long>(blocks()), runs());
  const QString reason = netns_testing::unavailableReason();
  if (!reason.isEmpty()) {
    if (!measure("loopback (this machine's congestion control)", Path{QString(), QString(), QStringLiteral("127.0.0.1")},
                 dir, source)) {
      return 1;
    }
    std::printf("simulated LAN skipped: %s\n", qPrintable(reason));
    return 0;
  }
  planProcessors();
  try {
    netns_testing::Lan lan;
    const QString host = addHost(lan, QStringLiteral("l"));
    std::printf("TCP congestion control in every namespace: %s\n", qPrintable(congestionControl));
    if (!measure("loopback", Path{host, host, QStringLiteral("127.0.0.1")}, dir, source)) return 1;
  } catch (const std::exception& error) {
    std::printf("simulated LAN skipped: %s\n", error.what());
    return 0;
  }
  for (const int roundTripUs : {200, 2000}) {
    try {
      SimulatedLan lan(std::chrono::microseconds(roundTripUs / 2));
      const QByteArray title =
          QStringLiteral("1 Gbit/s, round trip %1 ms").arg(roundTripUs / 1000.0).toUtf8();
      if (!measure(title.constData(), lan.path(), dir, source)) return 1;
    } catch (const std::exception& error) {
      std::printf("simulated LAN skipped: %s\n", error.what());
      return 0;
    }
  }
  return 0;
}
