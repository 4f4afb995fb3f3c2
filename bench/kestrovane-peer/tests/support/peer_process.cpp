/*
 * Runs the peer program as a child process, optionally under a prefix command, and gathers its
 * standard output while the caller's event loop runs. Every output line is added to a text
 * transcript, and lines that parse as JSON objects are kept in order, so waitForEvent finds events
 * printed before it was called. waitForExit and kill read the last lines once the process has
 * stopped. processUsage reads any process's figures from /proc.
 */
#include "tests/support/peer_process.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"

namespace peer_testing {

using embedding::testing::runUntil;

QString peerProgram() {
  const QByteArray build = qgetenv("KV_BUILD_DIR");
  // Without KV_BUILD_DIR the root is the parent of the test binary's folder, e.g.
  // <build>/tests/../bench/kestrovane-peer.
  const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                       : QString::fromLocal8Bit(build);
  return root + QStringLiteral("/bench/kestrovane-peer");
}

PeerProcess::PeerProcess(const QString& folder, const QStringList& arguments, const QStringList& prefix)
    : _process(std::make_unique<QProcess>()) {
  _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QObject::connect(_process.get(), &QProcess::readyReadStandardOutput, [this] { readLines(); });
  QStringList command = prefix;
  command << peerProgram() << QStringLiteral("--folder") << folder << arguments;
  // When a prefix is given, its first word becomes the program; otherwise the peer itself is the
  // program.
  _process->start(command.takeFirst(), command);
  _process->waitForStarted(10'000);
}

PeerProcess::~PeerProcess() { kill(); }

void PeerProcess::readLines() {
  while (_process->canReadLine()) {
    const QByteArray text = _process->readLine().trimmed();
    _transcript += QString::fromUtf8(text) + QLatin1Char('\n');
    // Parsing without exceptions gives a discarded value for text that isn't JSON; such lines, and
    // JSON that isn't an object, stay only in the transcript.
    Json line = Json::parse(text.begin(), text.end(), nullptr, false);
    if (line.is_object()) {
      _lines.push_back(std::move(line));
    }
  }
}

std::optional<Json> PeerProcess::waitForEvent(const char* event,
                                              const std::function<bool(const Json&)>& matches,
                                              std::chrono::milliseconds timeout) {
  std::optional<Json> found;
  std::size_t seen = 0;
  runUntil(
      [&] {
        readLines();
        // The scan starts at the first kept line on each call and carries on across the loop's
        // passes, so each line is checked once.
        for (; seen < _lines.size(); ++seen) {
          const Json& line = _lines[seen];
          if (line.value("event", "") == event && (!matches || matches(line))) {
            found = line;
            return true;
          }
        }
        // Stops waiting, with nothing found, once the process has ended and no full line is left
        // to read.
        return _process->state() == QProcess::NotRunning && !_process->canReadLine();
      },
      timeout);
  return found;
}

std::vector<Json> PeerProcess::events(const char* event) const {
  std::vector<Json> found;
  for (const Json& line : _lines) {
    if (line.value("event", "") == event) {
      found.push_back(line);
    }
  }
  return found;
}

std::optional<int> PeerProcess::waitForExit(std::chrono::milliseconds timeout) {
  runUntil([&] { return _process->state() == QProcess::NotRunning; }, timeout);
  readLines();
  // A kill or crash gives CrashExit, so only a process that ended by itself yields a code.
  if (_process->state() != QProcess::NotRunning || _process->exitStatus() != QProcess::NormalExit) {
    return std::nullopt;
  }
  return _process->exitCode();
}

void PeerProcess::kill() {
  if (_process->state() != QProcess::NotRunning) {
    _process->kill();
    _process->waitForFinished(10'000);
  }
  readLines();
}

QString PeerProcess::transcript() const { return _transcript; }

qint64 PeerProcess::pid() const { return _process->processId(); }

ProcessUsage processUsage(qint64 pid) {
  ProcessUsage usage;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (status.open(QIODevice::ReadOnly)) {
    for (const QByteArray& line : status.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() < 2) continue;
      if (fields[0] == "VmRSS:") usage.residentKiB = fields[1].toLongLong();
      if (fields[0] == "VmHWM:") usage.peakResidentKiB = fields[1].toLongLong();
    }
  }
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (stat.open(QIODevice::ReadOnly)) {
    // The fields after the command (in parentheses, which may hold blanks):
    // utime and stime are the 14th and 15th of the line.
    const QByteArray line = stat.readAll();
    // Two bytes past the last ')' is the line's 3rd field, so indices 11 and 12 are its 14th and
    // 15th; e.g. 250 ticks at 100 per second give 2.5 s.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 12) {
      usage.cpuSeconds = double(fields[11].toLongLong() + fields[12].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
    }
  }
  return usage;
}

}  // namespace peer_testing
