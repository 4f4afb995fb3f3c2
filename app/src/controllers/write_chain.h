// Writes of one state file, where only the latest content counts. One write
// runs at a time, off the event loop; what is asked for meanwhile waits, and
// of several that wait only the last is written, once, for all of them (each
// writes the whole file, so the file still ends with the latest content).
// So a file asked for after every received item is written as often as the
// disk allows, not once per item. A caller sees the outcome of the write that
// carried its content or a later one; a failure reaches only those callers.
// A write that failed can be tried again; until one succeeds the chain
// counts as failed.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class WriteChain {
 public:
  // Copies share one chain.
  WriteChain();

  // `write` runs on the thread pool and shares nothing with the event loop.
  // The chain may go away while writes wait: they still run.
  QCoro::Task<void> enqueue(std::function<void()> write);

  // Whether the last write that ran failed, so the file lacks what was asked.
  bool failed() const;
  // The write that failed last, once more, unless a write runs or waits (it
  // holds newer content). Fails as it does, but quietly when it fails as the
  // write before it did: a disk that stays full is told once, not at every try.
  QCoro::Task<void> retry();

 private:
  struct State;
  // Writes what waits until nothing does, each time for all who waited.
  static QCoro::Task<void> _runWrites(std::shared_ptr<State> state);

  std::shared_ptr<State> _state;
};

// Runs `work` on the thread pool and waits for it; its exception comes back here.
QCoro::Task<void> runOffLoop(std::function<void()> work);
