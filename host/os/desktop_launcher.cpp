#include "os/desktop_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <qcoro/qcorofuture.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFuture>
#include <QPromise>
#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>

#include "base/host_log.h"

extern char** environ;

namespace os {
namespace {

// On a thread of its own, so that no pool thread waits for it: the opener's
// verdict once it has ended or once `limit` has passed (still running, it is
// running the program itself, which counts as opened), then its reaping.
QFuture<bool> WatchOpener(pid_t pid, std::chrono::milliseconds limit) {
  QPromise<bool> promise;
  QFuture<bool> verdict = promise.future();
  std::thread([pid, limit, promise = std::move(promise)]() mutable {
    promise.start();
    bool ended = false;
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    // Without process descriptors (an old kernel) the start is all we learn.
    if (pidfd >= 0) {
      const auto deadline = std::chrono::steady_clock::now() + limit;
      pollfd entry{pidfd, POLLIN, 0};
      int ready = -1;
      do {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        ready = ::poll(&entry, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
      } while (ready < 0 && errno == EINTR);
      ended = ready > 0;
      ::close(pidfd);
    }
    int status = 0;
    if (!ended) {
      promise.addResult(true);
      promise.finish();
      ::waitpid(pid, &status, 0);
      return;
    }
    // Reaped elsewhere: it did start, which is all that is known.
    const bool reaped = ::waitpid(pid, &status, 0) == pid;
    promise.addResult(!reaped || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    promise.finish();
  }).detach();
  return verdict;
}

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
    const QString program = opener;
    const bool opened = co_await WatchOpener(*pid, verdictTime);
    if (!opened) {
      qCDebug(lcHost) << program << "could not open" << url.toString(QUrl::FullyEncoded);
    }
    co_return opened;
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
