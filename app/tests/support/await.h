// Runs a task to its end on the event loop for a test or a test program.
// Unlike a bare nested loop it passes the task's exception on (one thrown
// before the task's first suspension too), and gives up after a deadline
// unless that is none.
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include <qcoro/qcorotask.h>

#include <QEventLoop>
#include <QTimer>

namespace test_support {

template <class T>
T await(QCoro::Task<T> task, std::optional<std::chrono::milliseconds> limit = std::chrono::seconds(60)) {
  struct Outcome {
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value;
  };
  auto outcome = std::make_shared<Outcome>();
  auto run = [](QCoro::Task<T> t, std::shared_ptr<Outcome> o) -> QCoro::Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
      } else {
        auto v = co_await std::move(t);
        o->value.emplace(std::move(v));
      }
    } catch (...) {
      o->error = std::current_exception();
    }
    o->done = true;
    o->loop.quit();
  };
  run(std::move(task), outcome);
  if (!outcome->done) {
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &outcome->loop, &QEventLoop::quit);
    if (limit) {
      deadline.start(*limit);
    }
    outcome->loop.exec();
  }
  if (!outcome->done) {
    throw std::runtime_error("the task did not finish in time");
  }
  if (outcome->error) {
    std::rethrow_exception(outcome->error);
  }
  if constexpr (!std::is_void_v<T>) {
    return std::move(*outcome->value);
  }
}

}  // namespace test_support
