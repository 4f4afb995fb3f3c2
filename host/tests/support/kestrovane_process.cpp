/*
 * Runs the built program as a child process inside a temporary sandbox. ProgramSandbox creates
 * folders and an environment that points the XDG folders at them, selects the offscreen platform,
 * turns on host debug logging and removes the session bus and display variables. KestrovaneProcess
 * starts the program there with stdout and stderr merged. It collects all output into one buffer
 * that WaitForOutput searches, and it kills the process on destruction.
 */
#include "tests/support/kestrovane_process.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

namespace test_support {

ProgramSandbox::ProgramSandbox() : environment(QProcessEnvironment::systemEnvironment()) {
  for (const char* folder : {"runtime", "data", "config", "cache", "work"}) {
    QDir(root_.path()).mkdir(folder);
  }
  // The runtime folder is owner-only (0700), so InstanceFolder in the child can use it.
  QFile::setPermissions(root_.path() + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  environment.insert("QT_LOGGING_RULES", "kestrovane.host.debug=true");
  environment.insert("XDG_RUNTIME_DIR", root_.path() + "/runtime");
  environment.insert("XDG_DATA_HOME", root_.path() + "/data");
  environment.insert("XDG_CONFIG_HOME", root_.path() + "/config");
  environment.insert("XDG_CACHE_HOME", root_.path() + "/cache");
  // No desktop services of the machine running the tests.
  environment.remove("DBUS_SESSION_BUS_ADDRESS");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
}

QString ProgramSandbox::program() const {
  // If KV_BUILD_DIR is unset, this is just "/Kestrovane".
  return qEnvironmentVariable("KV_BUILD_DIR") + QStringLiteral("/Kestrovane");
}

KestrovaneProcess::KestrovaneProcess(const ProgramSandbox& sandbox, const QStringList& arguments)
    : KestrovaneProcess(sandbox, arguments, sandbox.environment) {}

KestrovaneProcess::KestrovaneProcess(const ProgramSandbox& sandbox, const QStringList& arguments,
                                     const QProcessEnvironment& environment) {
  process_.setProcessChannelMode(QProcess::MergedChannels);
  process_.setProcessEnvironment(environment);
  process_.setWorkingDirectory(sandbox.root() + "/work");
  process_.start(sandbox.program(), arguments);
  // The start result is not checked. Later waits return early once the process is no longer
  // running.
  process_.waitForStarted(10000);
}

KestrovaneProcess::~KestrovaneProcess() { Kill(); }

bool KestrovaneProcess::WaitForOutput(const QByteArray& text, std::chrono::milliseconds timeout) {
  const QDeadlineTimer deadline(timeout);
  for (;;) {
    // Output builds up across calls, so text split between reads still matches. Text matched
    // earlier matches again at once.
    output_ += process_.readAll();
    if (output_.contains(text)) {
      return true;
    }
    if (deadline.hasExpired() || process_.state() == QProcess::NotRunning) {
      return false;
    }
    // Waits at most 200 ms per round, so the deadline and process exit are rechecked often.
    process_.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
  }
}

void KestrovaneProcess::ReadFor(std::chrono::milliseconds duration) {
  // Looks for a marker the program is not expected to print, so this reads until the duration ends
  // or the process exits.
  WaitForOutput(QByteArray("\x01never\x01"), duration);
}

int KestrovaneProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // Returns -1 on a timeout or an abnormal exit such as a crash, and the exit code otherwise.
  const bool ended = process_.waitForFinished(int(timeout.count()));
  output_ += process_.readAll();
  if (!ended || process_.exitStatus() != QProcess::NormalExit) {
    return -1;
  }
  return process_.exitCode();
}

void KestrovaneProcess::Kill() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    // Waits up to 10 s for the killed process to be reaped.
    process_.waitForFinished(10000);
  }
}

}  // namespace test_support
