// The peer's modes. Each runs on a prepared peer with the arguments that
// follow its name and gives the exit code; a mode that serves others runs
// until the process is told to stop (SIGTERM or SIGINT).
#pragma once

#include <QStringList>

namespace peer {

class Peer;

inline constexpr int kUsageError = 64;

struct Mode {
  const char* name;
  const char* usage;  // what follows the name
  int (*run)(Peer& peer, const QStringList& arguments);
};

int runListen(Peer& peer, const QStringList& arguments);
int runSend(Peer& peer, const QStringList& arguments);
int runWeb(Peer& peer, const QStringList& arguments);
int runApp(Peer& peer, const QStringList& arguments);

// Runs the event loop until SIGTERM or SIGINT arrives.
void runUntilTerminated();

}  // namespace peer
