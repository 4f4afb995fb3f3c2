// Hosts for tests across a network: Linux network namespaces joined by veth
// links, and programs run inside them that report JSON lines. Namespaces are
// named after this process, removed when the Lan goes away, and left-overs of
// test processes that died are removed by the next Lan.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "models/json_fwd.h"

namespace netns_testing {

// Why this process cannot make namespaces, or empty when it can.
QString unavailableReason();

// Skips the running test, with the reason, when this process cannot make namespaces.
#define NETNS_SKIP_UNLESS_AVAILABLE()                                                             \
  if (const QString netnsReason = netns_testing::unavailableReason(); !netnsReason.isEmpty()) \
  GTEST_SKIP() << "no network namespaces here: " << netnsReason.toStdString()

class Lan {
 public:
  Lan();
  ~Lan();
  Lan(const Lan&) = delete;
  Lan& operator=(const Lan&) = delete;

  // A new namespace with its loopback up; returns its name.
  QString addHost(const QString& label);
  // A veth link between two namespaces: `aDevice` with `aAddress` (CIDR) in
  // `a`, `bDevice` with `bAddress` in `b`, both up.
  void link(const QString& a, const QString& aDevice, const QString& aAddress, const QString& b,
            const QString& bDevice, const QString& bAddress);
  // Two new hosts on one link, eth1 on both, at `subnet`.1 and `subnet`.2 (a /24).
  std::pair<QString, QString> addLinkedPair(const QString& aLabel, const QString& bLabel, const QString& subnet);
  // `ip -n host ARGS...`; throws std::runtime_error when it fails.
  void ip(const QString& host, const QStringList& arguments);

 private:
  QStringList _hosts;
};

// A program in a namespace; it reads commands on stdin and prints one JSON
// object per line.
class Node {
 public:
  Node(const QString& host, const QString& program, const QStringList& arguments);
  ~Node();

  void send(const QString& command);
  // The next line from here on that matches, or none by the deadline.
  std::optional<Json> next(const std::function<bool(const Json&)>& matches,
                           std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::optional<Json> nextEvent(const char* event, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Everything it printed so far, for failure messages.
  QString transcript() const;
  void signal(int number);
  // Its process id (the program's own: the commands that start it in its host exec it).
  qint64 processId() const;
  // Waits until it has ended; false when it still runs after `timeout`.
  bool waitForExit(std::chrono::milliseconds timeout);
  // Once it has ended: its exit code, or none when a signal ended it.
  std::optional<int> exitCode() const;
  // The signal that ended it; 0 when none did.
  int endingSignal() const;
  void kill();

 private:
  bool _readLine(std::chrono::milliseconds timeout, Json& line);

  std::unique_ptr<QProcess> _process;
  QStringList _transcript;
};

}  // namespace netns_testing
