/*
 * Runs state-file writes one at a time on the thread pool, keeping only the newest pending write.
 * `enqueue` replaces the pending write and adds its caller to the waiters. `_runWrites` then takes
 * the pending write together with its waiters and completes them all with its outcome. `State` is
 * shared through a pointer, so running writes outlive the chain. It also remembers the last failed
 * write for `retry`.
 */
#include "controllers/write_chain.h"

#include <qcoro/qcorofuture.h>

#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <vector>

#include "controllers/logged_task.h"
#include "shared/completion.h"
#include "shared/logging.h"

// The worker catches everything and returns it as an `exception_ptr`, so the awaiting coroutine
// rethrows the original exception rather than whatever the future would make of it.
QCoro::Task<void> runOffLoop(std::function<void()> work) {
  auto run = [work = std::move(work)]() -> std::exception_ptr {
    try {
      work();
    } catch (...) {
      return std::current_exception();
    }
    return nullptr;
  };
  const std::exception_ptr failure = co_await QtConcurrent::run(std::move(run));
  if (failure) {
    std::rethrow_exception(failure);
  }
}

struct WriteChain::State {
  struct Outcome {
    std::exception_ptr failure;
  };
  bool running = false;
  std::function<void()> next;  // empty: nothing waits
  std::vector<Completion<Outcome>> waiting;
  std::function<void()> failed;  // the last write, while it is the last that ran and it failed
  QString failure;               // the text of its failure
};

// Each pass takes the pending write and its waiters together. Writes enqueued during the
// `co_await` form the next pass, so the loop ends only when nothing is pending.
QCoro::Task<void> WriteChain::_runWrites(std::shared_ptr<State> state) {
  state->running = true;
  while (state->next) {
    std::function<void()> write = std::exchange(state->next, nullptr);
    std::vector<Completion<State::Outcome>> waiting = std::exchange(state->waiting, {});
    State::Outcome outcome;
    try {
      co_await runOffLoop(write);
    } catch (...) {
      outcome.failure = std::current_exception();
    }
    // A success clears the remembered failure, so `failed()` reflects only the last write that
    // ran.
    state->failed = outcome.failure ? std::move(write) : nullptr;
    state->failure = outcome.failure ? logging::describe(outcome.failure) : QString();
    for (Completion<State::Outcome>& caller : waiting) {
      caller.complete(outcome);
    }
  }
  state->running = false;
}

WriteChain::WriteChain() : _state(std::make_shared<State>()) {}

// Three calls made while a write runs leave `next` holding the third write and `waiting` holding
// three completions. One write then answers all three.
QCoro::Task<void> WriteChain::enqueue(std::function<void()> write) {
  const std::shared_ptr<State> state = _state;
  Completion<State::Outcome> mine;
  // An earlier write that has not started is overtaken: this one holds newer content.
  state->next = std::move(write);
  state->waiting.push_back(mine);
  // Only one runner exists per state; a running loop picks up `next` on its next pass.
  if (!state->running) {
    // Each write's failure goes to those who waited for it.
    startLogged(_runWrites(state), QStringLiteral("Kestrovane state file writes failed: "));
  }
  // An empty outcome is treated as success; only a carried exception is rethrown.
  const std::optional<State::Outcome> outcome = co_await mine.wait();
  if (outcome && outcome->failure) {
    std::rethrow_exception(outcome->failure);
  }
}

bool WriteChain::failed() const { return static_cast<bool>(_state->failed); }

QCoro::Task<void> WriteChain::retry() {
  const std::shared_ptr<State> state = _state;
  // A running or pending write carries newer content, so resending the failed one would be
  // pointless.
  if (!state->failed || state->running || state->next) {
    co_return;
  }
  const QString before = state->failure;
  try {
    co_await enqueue(state->failed);
  } catch (...) {
    // If the retry fails with the same text as before (say, the disk is still full twice), the
    // error is swallowed; a different failure propagates.
    if (logging::describe(std::current_exception()) != before) {
      throw;
    }
  }
}
