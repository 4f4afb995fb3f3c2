// Writes of one state file, one after another in call order. Each write runs
// off the event loop once the one before it has ended, whether that one
// succeeded or not; its own failure reaches only whoever awaits it.
#pragma once

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

#include "shared/completion.h"

class WriteChain {
 public:
  WriteChain() = default;
  WriteChain(const WriteChain&) = delete;
  WriteChain& operator=(const WriteChain&) = delete;

  // `write` runs on the thread pool and shares nothing with the event loop.
  // The chain may go away while writes are queued: they still run in order.
  QCoro::Task<void> enqueue(std::function<void()> write);

 private:
  std::shared_ptr<Completion<bool>> _tail;  // ends with the last queued write
};

// Runs `work` on the thread pool and waits for it; its exception comes back here.
QCoro::Task<void> runOffLoop(std::function<void()> work);
