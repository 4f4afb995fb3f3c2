// kestrovane-peer: a transfer peer on the command line, built on the real
// engine, the host's own channel dispatcher and the real channel, for tests
// and benchmarks that run the two ends of a transfer in two processes (or in
// two network namespaces). It needs no display.
//
//   kestrovane-peer --folder DIR [--name NAME] MODE [ARGUMENTS...]
//
// Everything the peer keeps (identity key, resume store, received files) is
// in DIR; what happens is printed as one JSON object per line (peer_log.h).
#include <signal.h>

#include <cstdio>
#include <cstring>

#include <QApplication>

#include "modes.h"
#include "peer.h"
#include "peer_folder.h"
#include "os/termination_signals.h"
#include "startup/memory_policy.h"

namespace peer {

namespace {

const Mode kModes[] = {
    {"listen", "", runListen},
    {"send", "--to ADDRESS:PORT --version N [--transfer-id ID] [--resume-token TOKEN] [--text TEXT]... [PATH...]",
     runSend},
    {"web", "[--logo FILE.png]", runWeb},
    {"app", "[--auto-accept] [--hidden] [--send-to NAME|ADDRESS:PORT [--version N] [--text TEXT]... PATH...]",
     runApp},
};

int usage() {
  std::fprintf(stderr, "usage: kestrovane-peer --folder DIR [--name NAME] MODE ...\n");
  for (const Mode& mode : kModes) {
    std::fprintf(stderr, "  %s %s\n", mode.name, mode.usage);
  }
  return kUsageError;
}

}  // namespace

void runUntilTerminated() {
  const os::TerminationSignals termination({SIGTERM, SIGINT}, [] { QCoreApplication::quit(); });
  if (!termination.watching()) {
    return;
  }
  QCoreApplication::exec();
}

}  // namespace peer

int main(int argc, char** argv) {
  SetProcessMemoryPolicy();
  using namespace peer;
  QString folder;
  QString name = QStringLiteral("kestrovane-peer");
  int index = 1;
  for (; index + 1 < argc && std::strncmp(argv[index], "--", 2) == 0; index += 2) {
    if (std::strcmp(argv[index], "--folder") == 0) {
      folder = QString::fromLocal8Bit(argv[index + 1]);
    } else if (std::strcmp(argv[index], "--name") == 0) {
      name = QString::fromLocal8Bit(argv[index + 1]);
    } else {
      return usage();
    }
  }
  const Mode* mode = nullptr;
  for (const Mode& candidate : kModes) {
    if (index < argc && std::strcmp(argv[index], candidate.name) == 0) {
      mode = &candidate;
    }
  }
  if (folder.isEmpty() || mode == nullptr) {
    return usage();
  }
  QStringList arguments;
  for (int i = index + 1; i < argc; ++i) {
    arguments.append(QString::fromLocal8Bit(argv[i]));
  }

  folder = usePeerFolder(folder);
  if (folder.isEmpty()) {
    std::fprintf(stderr, "kestrovane-peer: the folder cannot be used\n");
    return 1;
  }
  // The host's dispatcher may own windows; offscreen they need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The tray icon asks the offscreen platform for a signal only desktop
  // platforms have, once per start; that warning says nothing about the peer.
  if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES")) {
    qputenv("QT_LOGGING_RULES", "qt.core.qobject.connect=false");
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrovane"));
  QApplication::setQuitOnLastWindowClosed(false);

  Peer peer(folder, name);
  if (!finish(peer.prepare())) {
    return 1;
  }
  const int status = mode->run(peer, arguments);
  return status == kUsageError ? usage() : status;
}
