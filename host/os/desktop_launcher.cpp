#include "os/desktop_launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <thread>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <qcoro/qcorosignal.h>

#include "base/host_log.h"

extern char** environ;

namespace os {
namespace {

// The opener's exit status once it has ended (none: still running).
struct Verdict {
  std::optional<bool> opened;
  // While someone waits for it, the watch is theirs to delete: a watch gone
  // before they resume would leave them waiting.
  bool awaited = true;
};

// Readable when the child has ended; reaps it then, whether or not anyone
// still waits for the verdict.
class ChildWatch : public QSocketNotifier {
 public:
  ChildWatch(pid_t pid, int pidfd, std::shared_ptr<Verdict> verdict)
      : QSocketNotifier(pidfd, QSocketNotifier::Read, QCoreApplication::instance()), pid(pid), pidfd(pidfd) {
    connect(this, &QSocketNotifier::activated, this, [this, verdict] {
      setEnabled(false);
      int status = 0;
      const bool reaped = ::waitpid(this->pid, &status, WNOHANG) == this->pid;
      // Reaped elsewhere: it did start, which is all that is known.
      verdict->opened = !reaped || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
      if (!verdict->awaited) {
        deleteLater();
      }
    });
  }
  ~ChildWatch() override { ::close(pidfd); }

 private:
  pid_t pid;
  int pidfd;
};

// Starts `program url` with nothing of this process's signal set-up and in a
// session of its own, so that what it opens is not ended with this program.
std::optional<pid_t> Spawn(const QString& program, const QUrl& url) {
  const QByteArray file = program.toLocal8Bit();
  const QByteArray argument = url.toString(QUrl::FullyEncoded).toUtf8();
  char* argv[] = {const_cast<char*>(file.constData()), const_cast<char*>(argument.constData()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int failed = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    qCDebug(lcHost) << "could not start" << program << ":" << strerror(failed);
    return std::nullopt;
  }
  return pid;
}

class OpenerLauncher : public DesktopLauncher {
 public:
  OpenerLauncher(QString opener, std::chrono::milliseconds verdictTime)
      : opener(std::move(opener)), verdictTime(verdictTime) {}

  QCoro::Task<bool> Open(QUrl url) override {
    if (!url.isValid() || url.isEmpty()) {
      co_return false;
    }
    const std::optional<pid_t> pid = Spawn(opener, url);
    if (!pid) {
      co_return false;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, *pid, 0));
    if (pidfd < 0) {
      // A kernel without process descriptors: the start is all we learn.
      std::thread([pid = *pid] { ::waitpid(pid, nullptr, 0); }).detach();
      co_return true;
    }
    auto verdict = std::make_shared<Verdict>();
    auto* watch = new ChildWatch(*pid, pidfd, verdict);
    const std::chrono::milliseconds limit = verdictTime;
    const QString program = opener;
    co_await qCoro(watch, &QSocketNotifier::activated, limit);
    verdict->awaited = false;
    if (!verdict->opened) {
      co_return true;
    }
    watch->deleteLater();
    if (!*verdict->opened) {
      qCDebug(lcHost) << program << "could not open" << url.toString(QUrl::FullyEncoded);
    }
    co_return *verdict->opened;
  }

 private:
  QString opener;
  std::chrono::milliseconds verdictTime;
};

}  // namespace

std::shared_ptr<DesktopLauncher> SystemLauncher(QString opener, std::chrono::milliseconds verdictTime) {
  return std::make_shared<OpenerLauncher>(std::move(opener), verdictTime);
}

}  // namespace os
