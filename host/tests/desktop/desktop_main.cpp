// GoogleTest main for tests that need a real desktop session: an X server
// (Xvfb) and a session bus of their own, started before the application so
// that Qt takes the xcb platform and its tray code finds that bus.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>

extern char** environ;

namespace {

// A child process whose first output line (on the descriptor it is told) is
// read back.
class Child {
 public:
  // "{fd}" in an argument is replaced by the descriptor to write to.
  bool Start(std::vector<std::string> arguments) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return false;
    for (std::string& argument : arguments) {
      const auto at = argument.find("{fd}");
      if (at != std::string::npos) argument.replace(at, 4, std::to_string(pipeFds[1]));
    }
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
      pid = -1;
      ::close(pipeFds[0]);
      return false;
    }
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(pipeFds[0]);
    return !line.empty();
  }

  ~Child() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }

  pid_t pid = -1;
  std::string line;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Child display;
  Child bus;
  if (!GTEST_FLAG_GET(list_tests)) {
    if (!display.Start({"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp"})) {
      std::fprintf(stderr, "Xvfb could not be started (scripts/install-deps installs it)\n");
      return 1;
    }
    if (!bus.Start({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"})) {
      std::fprintf(stderr, "dbus-daemon could not be started\n");
      return 1;
    }
    ::setenv("DISPLAY", (":" + display.line).c_str(), 1);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.line.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // The generic desktop: Qt's own tray code, not a desktop's theme plugin.
    ::unsetenv("XDG_CURRENT_DESKTOP");
    ::unsetenv("QT_QPA_PLATFORMTHEME");
  } else {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  int result = 0;
  {
    QApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
