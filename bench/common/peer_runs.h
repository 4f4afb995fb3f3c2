// What the transfer benchmarks share: writing a source file, writing a whole
// buffer to a descriptor, the raw copies' ends, reading the lines of child
// processes (plain lines of this benchmark's own helpers, JSON lines of
// kestrovane-peer), and one send between two kestrovane-peer processes.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace bench_runs {

inline constexpr int kProcessTimeoutMs = 15 * 60 * 1000;

inline bool writeAll(int fd, const char* data, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
  }
  return true;
}

// The raw copies' two ends, through a buffer of `buffer` bytes: what a
// connection brings until its end, written to `file` (the byte count, or -1
// with the reason printed), and all of `file` sent to `socket`.
inline long long copySocketToFile(int socket, int file, std::size_t buffer) {
  const auto bytes = std::make_unique<char[]>(buffer);
  long long total = 0;
  for (ssize_t got; (got = ::recv(socket, bytes.get(), buffer, 0)) != 0;) {
    if (got < 0 || !writeAll(file, bytes.get(), static_cast<std::size_t>(got))) {
      std::perror("raw receiver");
      return -1;
    }
    total += got;
  }
  return total;
}

inline bool copyFileToSocket(int file, int socket, std::size_t buffer) {
  const auto bytes = std::make_unique<char[]>(buffer);
  for (ssize_t got; (got = ::read(file, bytes.get(), buffer)) > 0;) {
    if (!writeAll(socket, bytes.get(), static_cast<std::size_t>(got))) {
      std::perror("raw sender");
      return false;
    }
  }
  return true;
}

// `size` bytes that do not compress, the same in every run.
inline bool writeSource(const QString& path, qint64 size) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  QByteArray chunk(8 << 20, Qt::Uninitialized);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (qint64 written = 0; written < size; written += chunk.size()) {
    for (qsizetype i = 0; i + 8 <= chunk.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(chunk.data() + i, &x, 8);
    }
    if (file.write(chunk.constData(), std::min<qint64>(chunk.size(), size - written)) < 0) {
      return false;
    }
  }
  return true;
}

// Reads lines of a child until one matches; empty when it ends or times out.
inline QRegularExpressionMatch awaitLine(QProcess& process, const QRegularExpression& pattern) {
  for (;;) {
    while (process.canReadLine()) {
      const QString text = QString::fromUtf8(process.readLine()).trimmed();
      const auto match = pattern.match(text);
      if (match.hasMatch()) return match;
    }
    if (process.state() == QProcess::NotRunning || !process.waitForReadyRead(kProcessTimeoutMs)) {
      if (!process.canReadLine()) return {};
    }
  }
}

// The next line of a peer's log (its stdout, written to a file so that the
// peer never waits for the benchmark) that `matches`, read from `offset` on;
// waits while the peer runs.
template <class Matches>
std::optional<QJsonObject> awaitLogLine(const QString& log, qint64& offset, Matches matches, QProcess& peer) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessTimeoutMs);
  for (bool running = true; std::chrono::steady_clock::now() < deadline;) {
    QFile file(log);
    if (file.open(QIODevice::ReadOnly) && file.seek(offset)) {
      const QByteArray text = file.readAll();
      qsizetype start = 0;
      for (qsizetype end; (end = text.indexOf('\n', start)) >= 0; start = end + 1) {
        const QJsonObject object = QJsonDocument::fromJson(text.mid(start, end - start)).object();
        if (matches(object)) {
          offset += end + 1;
          return object;
        }
      }
      offset += start;
    }
    // One more look after the end: the line may have come just before it.
    if (!running) return std::nullopt;
    // Waiting on the process is what notices that it ended.
    running = peer.state() != QProcess::NotRunning && !peer.waitForFinished(5);
  }
  return std::nullopt;
}

// The next line whose "event" is `event` (and which `matches`, when given).
inline std::optional<QJsonObject> awaitLogEvent(const QString& log, qint64& offset, const QString& event,
                                                QProcess& peer,
                                                const std::function<bool(const QJsonObject&)>& matches = nullptr) {
  const auto wanted = [&event, &matches](const QJsonObject& line) {
    return line.value(QStringLiteral("event")).toString() == event && (!matches || matches(line));
  };
  return awaitLogLine(log, offset, wanted, peer);
}

// The sending peer's arguments: `source` with version 6 to the listening
// peer (whose "listening" line is `listening`) at `address`.
inline QStringList sendArguments(const QString& folder, const QString& address, const QJsonObject& listening,
                                 const QString& source) {
  return {QStringLiteral("--folder"), folder, QStringLiteral("send"), QStringLiteral("--to"),
          QStringLiteral("%1:%2").arg(address).arg(listening.value(QStringLiteral("port")).toInt()),
          QStringLiteral("--version"), QStringLiteral("6"), source};
}

// Whether a send went through: the sender exited with 0, the receiver's
// "finished" line says complete and its receive folder holds all `size`
// bytes of `source`. Prints what failed.
inline bool transferWentThrough(const QProcess& sender, const std::optional<QJsonObject>& finished,
                                const QJsonObject& listening, const QString& source, qint64 size) {
  if (sender.exitStatus() != QProcess::NormalExit || sender.exitCode() != 0 || !finished ||
      finished->value(QStringLiteral("state")).toString() != QStringLiteral("complete")) {
    std::fprintf(stderr, "the transfer did not complete\n");
    return false;
  }
  const QFileInfo received(listening.value(QStringLiteral("receiveFolder")).toString() + QLatin1Char('/') +
                           QFileInfo(source).fileName());
  if (received.size() != size) {
    std::fprintf(stderr, "the received file has %lld bytes\n", static_cast<long long>(received.size()));
    return false;
  }
  return true;
}

// A field of a running process's /proc status in KiB (VmHWM, VmRSS); 0 when
// it cannot be read.
inline qint64 statusKib(qint64 pid, const char* field) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  const QRegularExpression line(QStringLiteral("^%1:\\s+(\\d+) kB").arg(QLatin1String(field)),
                                QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromLatin1(status.readAll()));
  return match.hasMatch() ? match.captured(1).toLongLong() : 0;
}

// VmHWM of a running process, in KiB; 0 when it cannot be read.
inline qint64 peakResidentKib(qint64 pid) { return statusKib(pid, "VmHWM"); }

// The machine's load averages over 1, 5 and 15 minutes.
inline QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                        : QStringLiteral("unknown");
}

// How a pair of peers runs: the engine alone at each end (listen and send,
// version 6), or the application's controller (app mode: the queue, the
// history, progress reports, received items), which sends through its queue
// to the stored address, as it does while nothing is discovered.
enum class Ends { engine, app };

struct PeerPairRun {
  QJsonObject listening;  // the receiver's "listening" or "started" line
  // From the receiver's acceptance to its end, off its log: the programs'
  // start-up, the handshake and the manifest are not in it.
  double seconds = 0;
  double senderLifetime = 0;  // from the sender's start to its exit
  qint64 receiverIdleKib = 0;  // the receiver's peak before the send
  qint64 receiverPeakKib = 0;
};

// One send of `source` (a file or a folder) between two fresh peers of
// `program` with folders of their own below `folder`; none, with the reason
// printed, unless the sender ended well and the receiver completed.
inline std::optional<PeerPairRun> runPeerPair(const QString& program, const QString& source, const QString& folder,
                                              Ends ends) {
  const bool app = ends == Ends::app;
  const QString receiverLog = folder + QStringLiteral("/receiver.log");
  QDir().mkpath(folder);
  QProcess receiver;
  receiver.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  receiver.setStandardOutputFile(receiverLog);
  QStringList receiverArguments = {QStringLiteral("--folder"), folder + QStringLiteral("/receiver")};
  receiverArguments += app ? QStringList{QStringLiteral("app"), QStringLiteral("--auto-accept"),
                                         QStringLiteral("--hidden")}
                           : QStringList{QStringLiteral("listen")};
  receiver.start(program, receiverArguments);
  qint64 offset = 0;
  PeerPairRun run;
  const auto listening =
      awaitLogEvent(receiverLog, offset, app ? QStringLiteral("started") : QStringLiteral("listening"), receiver);
  if (!listening) {
    std::fprintf(stderr, "the receiving peer did not start\n");
    return std::nullopt;
  }
  run.listening = *listening;
  run.receiverIdleKib = peakResidentKib(receiver.processId());

  const QString to = QStringLiteral("127.0.0.1:%1").arg(listening->value(QStringLiteral("port")).toInt());
  QStringList senderArguments = {QStringLiteral("--folder"), folder + QStringLiteral("/sender")};
  senderArguments += app ? QStringList{QStringLiteral("app"), QStringLiteral("--hidden"),
                                       QStringLiteral("--send-to"), to}
                         : QStringList{QStringLiteral("send"), QStringLiteral("--to"), to,
                                       QStringLiteral("--version"), QStringLiteral("6")};
  senderArguments.append(source);
  QProcess sender;
  sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sender.setStandardOutputFile(QProcess::nullDevice());
  const auto start = std::chrono::steady_clock::now();
  sender.start(program, senderArguments);
  sender.waitForFinished(kProcessTimeoutMs);
  run.senderLifetime = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const bool senderEndedWell = sender.exitStatus() == QProcess::NormalExit && sender.exitCode() == 0;
  if (!senderEndedWell) {
    // Its receiver may never have heard of it: a refused folder, say.
    std::fprintf(stderr, "the sending peer failed (exit %d)\n", sender.exitCode());
    receiver.terminate();
    receiver.waitForFinished(10'000);
    return std::nullopt;
  }

  // The engine logs its acceptance and its end; the controller a history
  // record made at the acceptance, and each of its changes.
  const auto ended = [](const QJsonObject& line) {
    const QString state = line.value(QStringLiteral("state")).toString();
    return state != QStringLiteral("waiting") && state != QStringLiteral("transferring");
  };
  std::optional<QJsonObject> accepted, finished;
  if (app) {
    accepted = awaitLogEvent(receiverLog, offset, QStringLiteral("history"), receiver);
    finished = awaitLogEvent(receiverLog, offset, QStringLiteral("history"), receiver, ended);
  } else {
    accepted = awaitLogEvent(receiverLog, offset, QStringLiteral("accepted"), receiver);
    finished = awaitLogEvent(receiverLog, offset, QStringLiteral("finished"), receiver);
  }
  run.receiverPeakKib = peakResidentKib(receiver.processId());
  receiver.terminate();
  receiver.waitForFinished(10'000);
  if (!accepted || !finished ||
      finished->value(QStringLiteral("state")).toString() != QStringLiteral("complete")) {
    std::fprintf(stderr, "the transfer did not complete\n");
    return std::nullopt;
  }
  const auto at = [](const QJsonObject& line) { return line.value(QStringLiteral("monotonicUs")).toDouble() / 1e6; };
  run.seconds = at(*finished) - at(*accepted);
  return run;
}

}  // namespace bench_runs
