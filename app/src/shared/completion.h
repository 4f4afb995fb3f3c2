// Waiting on the event loop without a second thread: one suspended coroutine,
// woken by an event or by its deadline. A wake-up is always posted to the event
// loop, never run inside the call that caused it, so the code that completes a
// value or closes a stream finishes before the waiter runs.
#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include <QTimer>

#include "embedding/task_queue.h"

namespace completion_detail {

// The one waiter of a value or a stream.
class WaitSlot : public std::enable_shared_from_this<WaitSlot> {
 public:
  WaitSlot() = default;
  WaitSlot(const WaitSlot&) = delete;
  WaitSlot& operator=(const WaitSlot&) = delete;

  // Parks `handle` until wake() or until `timeout` passes (none: no deadline).
  void park(std::coroutine_handle<> handle, std::optional<std::chrono::milliseconds> timeout) {
    _waiter = handle;
    if (timeout) {
      if (!_timer) {
        _timer = std::make_unique<QTimer>();
        _timer->setSingleShot(true);
        QObject::connect(_timer.get(), &QTimer::timeout, _timer.get(), [weak = weak_from_this()] {
          if (auto self = weak.lock()) {
            self->wake();
          }
        });
      }
      _timer->start(*timeout);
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
  void resumeNow() {
    _posted = false;
    if (_timer) {
      _timer->stop();
    }
    if (auto waiter = std::exchange(_waiter, {})) {
      waiter.resume();
    }
  }

  std::coroutine_handle<> _waiter;
  std::unique_ptr<QTimer> _timer;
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
