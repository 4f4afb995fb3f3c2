// One kestrovane-peer process for a test, read while the test's event loop
// runs: every line it prints is kept, so a test can wait for an event that
// may already have been printed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "models/json_fwd.h"

namespace peer_testing {

using namespace std::chrono_literals;

// The program beside the tests: <build>/bench/kestrovane-peer.
QString peerProgram();

class PeerProcess {
 public:
  // Runs the peer on `folder` with `arguments` (mode first); with `prefix`
  // (such as "ip netns exec NAME") the peer runs under that command.
  PeerProcess(const QString& folder, const QStringList& arguments, const QStringList& prefix = {});
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // The first event named `event` (counting from the first line) for which
  // `matches` holds, waiting up to `timeout`; none when it does not come.
  std::optional<Json> waitForEvent(const char* event,
                                   const std::function<bool(const Json&)>& matches = nullptr,
                                   std::chrono::milliseconds timeout = 30s);
  // Every event of that name printed so far, in order.
  std::vector<Json> events(const char* event) const;
  // Every line printed so far, in order.
  const std::vector<Json>& lines() const { return _lines; }

  // The exit code once the process ended by itself within `timeout`; none
  // when it still runs or crashed.
  std::optional<int> waitForExit(std::chrono::milliseconds timeout = 30s);
  void kill();
  // The process id while it runs (a prefix such as prlimit execs the peer
  // in its own process), else 0.
  qint64 pid() const;

  // Everything it printed, for failure messages.
  QString transcript() const;

 private:
  void readLines();

  std::unique_ptr<QProcess> _process;
  std::vector<Json> _lines;
  QString _transcript;
};

// What the system reports of a running process, read from /proc.
struct ProcessUsage {
  qint64 residentKiB = -1;      // VmRSS
  qint64 peakResidentKiB = -1;  // VmHWM
  double cpuSeconds = -1;       // user and system time
};
ProcessUsage processUsage(qint64 pid);

}  // namespace peer_testing
