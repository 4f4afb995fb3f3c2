#include "tests/support/peer_process.h"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"

namespace peer_testing {

using embedding::testing::runUntil;

QString peerProgram() {
  const QByteArray build = qgetenv("KV_BUILD_DIR");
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
  _process->start(command.takeFirst(), command);
  _process->waitForStarted(10'000);
}

PeerProcess::~PeerProcess() { kill(); }

void PeerProcess::readLines() {
  while (_process->canReadLine()) {
    const QByteArray text = _process->readLine().trimmed();
    _transcript += QString::fromUtf8(text) + QLatin1Char('\n');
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
        for (; seen < _lines.size(); ++seen) {
          const Json& line = _lines[seen];
          if (line.value("event", "") == event && (!matches || matches(line))) {
            found = line;
            return true;
          }
        }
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

}  // namespace peer_testing
