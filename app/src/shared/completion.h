// Waiting on the event loop without a second thread: one suspended coroutine,
// woken by an event or by its deadline. A wake-up is always posted to the event
// loop, never run inside the call that caused it, so the code that completes a
// value or closes a stream finishes before the waiter runs.
#pragma once

#include <chrono>
#include <compare>
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "embedding/task_queue.h"

namespace completion_detail {

class WaitSlot;

// The deadlines of every wait on the event loop, served by one timer. Qt
// keeps its timers in one list that each start and stop searches, so a timer
// per wait made every wait cost as much as all the others: thousands of
// connections waiting at once turned the loop into that search. Here a
// deadline is an entry of an ordered map, and one timer stands for the
// earliest. Main thread only.
class Deadlines {
 public:
  using Clock = std::chrono::steady_clock;
  struct Key {
    Clock::time_point at;
    std::uint64_t order;  // keeps deadlines at the same moment apart, in the order they came
    auto operator<=>(const Key&) const = default;
  };

  // `slot` is woken once `at` has passed, unless the key is removed first.
  static Key add(Clock::time_point at, WaitSlot* slot);
  // Nothing when it has passed already.
  static void remove(const Key& key);
  // How many are set, for tests.
  static std::size_t pending();

 private:
  // Sets the timer for `at` unless it is due before.
  static void arm(Clock::time_point at);
  // Wakes the slots whose deadline has passed.
  static void expire();
};

// The one waiter of a value or a stream.
class WaitSlot : public std::enable_shared_from_this<WaitSlot> {
 public:
  WaitSlot() = default;
  WaitSlot(const WaitSlot&) = delete;
  WaitSlot& operator=(const WaitSlot&) = delete;
  ~WaitSlot() { _dropDeadline(); }

  // Parks `handle` until wake() or until `timeout` passes (none: no deadline).
  void park(std::coroutine_handle<> handle, std::optional<std::chrono::milliseconds> timeout) {
    _waiter = handle;
    _dropDeadline();
    if (timeout) {
      _deadline = Deadlines::add(Deadlines::Clock::now() + *timeout, this);
    }
  }

  // Resumes the parked coroutine soon, on the event loop; nothing when none is parked.
  void wake() {
    if (!_waiter || _posted) {
      return;
    }
    _posted = true;
    embedding::postTask([self = shared_from_this()] { self->resumeNow(); });
  }

 private:
  friend class Deadlines;

  void resumeNow() {
    _posted = false;
    _dropDeadline();
    if (auto waiter = std::exchange(_waiter, {})) {
      waiter.resume();
    }
  }

  // Called by the deadlines, which have already let go of it.
  void deadlinePassed() {
    _deadline.reset();
    wake();
  }

  void _dropDeadline() {
    if (_deadline) {
      Deadlines::remove(*std::exchange(_deadline, std::nullopt));
    }
  }

  std::coroutine_handle<> _waiter;
  std::optional<Deadlines::Key> _deadline;
  bool _posted = false;
};

}  // namespace completion_detail

// A value that is set once; one coroutine at a time may wait for it. Copies
// share the same value.
template <class T>
class Completion {
  struct State {
    std::optional<T> value;
    std::shared_ptr<completion_detail::WaitSlot> slot = std::make_shared<completion_detail::WaitSlot>();
  };

 public:
  Completion() : _state(std::make_shared<State>()) {}

  // False, and no change, when a value is already set.
  bool complete(T value) {
    if (_state->value) {
      return false;
    }
    _state->value = std::move(value);
    _state->slot->wake();
    return true;
  }

  bool isCompleted() const { return _state->value.has_value(); }
  const std::optional<T>& value() const { return _state->value; }

  struct Awaiter {
    std::shared_ptr<State> state;
    std::optional<std::chrono::milliseconds> timeout;

    bool await_ready() const noexcept { return state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { state->slot->park(handle, timeout); }
    // The value, or none when the deadline came first.
    std::optional<T> await_resume() const { return state->value; }
  };

  // `co_await completion.wait(limit)` gives the value or none after `limit`.
  Awaiter wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt) const {
    return Awaiter{_state, timeout};
  }

 private:
  std::shared_ptr<State> _state;
};
