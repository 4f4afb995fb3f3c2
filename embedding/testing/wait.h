// Event-loop helpers for tests: wait for a condition with a deadline instead of
// sleeping, so a broken test fails instead of hanging.
#pragma once

#include <chrono>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace embedding::testing {

// Runs the event loop until `done()` holds or `timeout` passes; returns done().
template <class Predicate>
bool runUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  QDeadlineTimer deadline(timeout);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for `duration`, for checking that something does not happen.
inline void runFor(std::chrono::milliseconds duration) {
  runUntil([] { return false; }, duration);
}

}  // namespace embedding::testing
