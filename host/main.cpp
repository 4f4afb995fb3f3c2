// The program Kestrovane: one instance per user session. A later start hands
// what was shared to it over to the running instance and exits.
#include <signal.h>

#include <cstdio>
#include <memory>
#include <optional>

#include <QApplication>
#include <QCoreApplication>

#include "base/command_line.h"
#include "base/product.h"
#include "embedding/engine.h"
#include "os/host_services.h"
#include "os/termination_signals.h"
#include "shell/product_icon.h"
#include "startup/command_line_help.h"
#include "startup/desktop_session.h"
#include "startup/launch_feedback.h"
#include "startup/memory_policy.h"
#include "startup/share_activation.h"
#include "startup/single_instance.h"
#include "window/host_window.h"

int main(int argc, char** argv) {
  const std::vector<QByteArray> commandLine = ProcessCommandLine();
  const CommandLineOptions options = ReadCommandLineOptions(commandLine);
  if (const std::optional<int> exitCode = AnswerCommandLineRequest(options, stdout, stderr)) {
    return *exitCode;
  }
  SetProcessMemoryPolicy();
  const std::vector<std::string> arguments = CollectCommandLineArguments(commandLine);
  SharedContent shared = ReadShareActivationOnWorker(options);

  SingleInstanceLock lock(InstanceFolder());
  const SingleInstanceLock::State instance = lock.Acquire();
  if (instance == SingleInstanceLock::State::alreadyRunning) {
    if (options.exactStartup) {
      return 0;
    }
    // Paths on this start's command line stay here; only shared content goes.
    QCoreApplication application(argc, argv);
    HandOffToRunningInstance(lock.socketPath(), shared);
    EndLaunchFeedback();
    return 0;
  }
  // Without the lock (no usable runtime folder) the program runs anyway, only
  // without the single-instance rule.

  if (!DesktopSessionAvailable(options.platform)) {
    std::fprintf(stderr, "%s\n", kNoDesktopSessionMessage);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrovane"));
  // The window's class is the application name, which the desktop entry's
  // StartupWMClass names; the entry's id and the themed icon go by this id.
  QApplication::setDesktopFileName(product::ApplicationId());
  QApplication::setWindowIcon(shell::ProductIcon());
  // Closing the window hides it; only Quit ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  std::unique_ptr<HostWindow> window;
  // The session ending (or a kill) quits as Quit does. Taken from here on;
  // the loop handles them once it runs.
  const os::TerminationSignals endOfSession({SIGTERM, SIGHUP}, [&window] {
    if (window) {
      window->Quit();
    }
  });
  embedding::EngineProject project(QStringLiteral("data"));
  project.setEntrypointArguments(arguments);
  window = std::make_unique<HostWindow>(project, std::move(shared), SystemHostServices());
  if (!window->Create(QStringLiteral("Kestrovane"), QPoint(10, 10), QSize(1280, 720))) {
    return 1;
  }
  window->SetQuitOnClose(true);

  std::unique_ptr<HandOffServer> handOffServer;
  if (instance == SingleInstanceLock::State::acquired) {
    handOffServer = std::make_unique<HandOffServer>(lock.socketPath(), window->GetHandle());
    handOffServer->Listen();
  }

  QApplication::exec();

  handOffServer.reset();
  lock.Release();
  window.reset();
  return 0;
}
