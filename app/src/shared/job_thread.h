// One job at a time, for blocking file work that the event loop hands off and
// collects a moment later.
//
// Jobs that come close together go to a thread of their own, which waits for
// the next one awake, and a settle waits awake for the job to end (see
// awake_wait.h). Jobs further apart run where they are started, as handing
// them over would wake the thread for each.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "shared/awake_wait.h"

class JobThread {
 public:
  // `name` names the thread (at most 15 bytes). Without `threaded` every job
  // runs inside start(). A job started within `closeTogether` of the one
  // before goes to the thread, which then waits that long awake for the next.
  explicit JobThread(const char* name, bool threaded = awake_wait::spareProcessors(),
                     std::chrono::microseconds closeTogether = awake_wait::kSpan);
  ~JobThread();  // waits for the job in hand
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Starts `job`. The job before must be settled.
  void start(std::function<void()> job);
  // Waits for the job in hand, if any, and destroys it here.
  void settle();

 private:
  struct Shared;

  std::shared_ptr<Shared> _shared;  // none when not threaded
  std::chrono::microseconds _closeTogether;
  std::optional<awake_wait::Clock::time_point> _lastStart;
  bool _inHand = false;
};
