// A running program watched from outside while something floods it: on a
// thread of its own the watch asks the program's window for a frame through
// the screen probe, again and again, and reads the program's resident memory
// and processor time from /proc; the test's own thread stays free to drive
// the flood and read its hosts' output.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <QString>

namespace netns_testing {

class ProgramWatch {
 public:
  struct Figures {
    std::chrono::milliseconds slowestFrame{0};  // the longest wait for a frame, unanswered ones included
    std::chrono::milliseconds medianFrame{0};
    int frames = 0;                              // frames asked for
    int unanswered = 0;                          // of those, the ones the probe gave up on
    // The most processor time the window's thread used from one answered
    // frame to the next: beside the slowest wait, whether that was the
    // program's own work or a busy machine's (the watch too waits its turn,
    // so under load this spans longer stretches than a person would notice).
    double longestWorkMs = 0;
    qint64 peakResidentBytes = 0;
    double processorSeconds = 0;  // user and system time while watched
    double seconds = 0;           // how long it was watched
  };

  // Watches from now until stop(); the probe listens on `probeSocket`.
  ProgramWatch(QString probeSocket, pid_t program);
  ~ProgramWatch();
  ProgramWatch(const ProgramWatch&) = delete;
  ProgramWatch& operator=(const ProgramWatch&) = delete;

  // Ends the watch (the frame being asked for is waited for) and gives its figures.
  Figures stop();

  // What the process holds resident now, or -1 when it cannot be read.
  static qint64 residentBytes(pid_t process);
  // The most it has held resident since it started, or -1.
  static qint64 peakResidentBytes(pid_t process);
  // Its user and system time so far, or -1.
  static double processorSeconds(pid_t process);

 private:
  void _run(QString probeSocket);

  const pid_t _program;
  std::atomic<bool> _stopping{false};
  std::mutex _lock;
  Figures _figures;  // guarded by _lock
  std::vector<std::chrono::milliseconds> _waits;  // guarded by _lock
  std::thread _thread;
};

}  // namespace netns_testing
