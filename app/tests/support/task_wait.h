// Runs a task to its end on a nested event loop, for tests. QCoro's own
// waitFor never returns when the task throws, so the exception is caught
// inside a wrapper task and thrown again here.
#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include <qcoro/qcorotask.h>

namespace test_support {

namespace detail {

struct NoValue {};

template <class T>
struct Outcome {
  std::optional<std::conditional_t<std::is_void_v<T>, NoValue, T>> value;
  std::exception_ptr error;
};

template <class T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
  Outcome<T> outcome;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      outcome.value.emplace();
    } else {
      T value = co_await std::move(task);
      outcome.value.emplace(std::move(value));
    }
  } catch (...) {
    outcome.error = std::current_exception();
  }
  co_return outcome;
}

}  // namespace detail

template <class T>
T waitForTask(QCoro::Task<T> task) {
  auto outcome = QCoro::waitFor(detail::capture<T>(std::move(task)));
  if (outcome.error) {
    std::rethrow_exception(outcome.error);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*outcome.value);
  }
}

}  // namespace test_support
