/*
 * Runs each started job either inline or on one worker thread that it shares a block with. start()
 * stores a close-together job and sets `pending`, waking the worker only if it sleeps. The worker
 * polls awake for `awakeSpan`, then sleeps on `jobCame`, runs the job, clears `pending` and
 * notifies the owner only if it sleeps. settle() polls briefly, then sleeps on `jobDone`. The
 * JobThread and the thread's lambda both hold Shared, so it lives until the thread ends.
 */
#include "shared/job_thread.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <QtGlobal>

namespace {

using awake_wait::awaitAwake;
using awake_wait::Clock;

// A settle waits awake about as long as a block's read or write takes.
constexpr std::chrono::microseconds kSettleSpan{100};

}  // namespace

struct JobThread::Shared {
  std::mutex mutex;
  std::condition_variable jobCame;
  std::condition_variable jobDone;
  // A job is in hand: set by the owner, cleared by the thread once it ran.
  std::atomic<bool> pending{false};
  // Guarded by `mutex`.
  bool threadAsleep = false;
  bool ownerAsleep = false;
  std::atomic<bool> stopping{false};
  // Handed over with `pending`.
  std::function<void()> job;
  std::chrono::microseconds awakeSpan{0};
  std::thread thread;

  // The acquire pairs with the release store after the job, so whatever the job wrote is visible
  // once done() holds.
  bool done() const { return !pending.load(std::memory_order_acquire); }
  void run(const std::string& name);
  void awaitDone();
};

void JobThread::Shared::run(const std::string& name) {
  pthread_setname_np(pthread_self(), name.c_str());
  for (;;) {
    const auto called = [this] { return !done() || stopping.load(std::memory_order_relaxed); };
    if (!awaitAwake(called, awakeSpan)) {
      std::unique_lock lock(mutex);
      // Marked under the mutex, so start(), which reads it under the same mutex, either sees it
      // and notifies or had set `pending` before the wait checks its predicate.
      threadAsleep = true;
      jobCame.wait(lock, called);
      threadAsleep = false;
    }
    // A job in hand runs even when stopping is set; the thread leaves only when nothing is
    // pending.
    if (done()) {
      return;  // stopping, with nothing in hand
    }
    job();
    // `pending` is cleared under the lock, so an owner between its predicate check and its wait on
    // `jobDone` cannot miss the notify.
    std::lock_guard lock(mutex);
    pending.store(false, std::memory_order_release);
    if (ownerAsleep) {
      jobDone.notify_one();
    }
  }
}

void JobThread::Shared::awaitDone() {
  if (awaitAwake([this] { return done(); }, kSettleSpan)) {
    return;
  }
  std::unique_lock lock(mutex);
  ownerAsleep = true;
  jobDone.wait(lock, [this] { return done(); });
  ownerAsleep = false;
}

JobThread::JobThread(const char* name, bool threaded, std::chrono::microseconds closeTogether)
    : _closeTogether(closeTogether) {
  if (threaded) {
    _shared = std::make_shared<Shared>();
    _shared->awakeSpan = closeTogether;
    _shared->thread = std::thread([shared = _shared, name = std::string(name)] { shared->run(name); });
  }
}

JobThread::~JobThread() {
  // Settles first, so the thread is never told to stop while a job is pending.
  settle();
  if (!_shared) {
    return;
  }
  {
    std::lock_guard lock(_shared->mutex);
    // Set under the mutex so the thread cannot check `stopping` and only then start waiting, after
    // the notify has gone.
    _shared->stopping = true;
  }
  _shared->jobCame.notify_one();
  _shared->thread.join();
}

void JobThread::start(std::function<void()> job) {
  Q_ASSERT(!_inHand);
  const Clock::time_point now = Clock::now();
  // The first start never counts as close together. With 250 µs, a start 100 µs after the one
  // before goes to the thread, and one 300 µs after runs here.
  const bool closeTogether = _lastStart && now - *_lastStart <= _closeTogether;
  _lastStart = now;
  if (!_shared || !closeTogether) {
    job();
    return;
  }
  bool asleep;
  {
    std::lock_guard lock(_shared->mutex);
    _shared->job = std::move(job);
    _shared->pending.store(true, std::memory_order_release);
    asleep = _shared->threadAsleep;
  }
  if (asleep) {
    _shared->jobCame.notify_one();
  }
  _inHand = true;
}

void JobThread::settle() {
  if (!_inHand) {
    return;
  }
  _shared->awaitDone();
  _inHand = false;
  // What the job holds goes back on the thread that made it.
  _shared->job = nullptr;
}
