// Signals that ask the program to end (the session's SIGTERM and SIGHUP),
// taken on the event loop: the handler only writes a byte into a pipe, and
// the loop, reading it, calls back. The program so ends its own way instead
// of dying on the signal.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace os {

class TerminationSignals {
 public:
  // `received` runs on the event loop, once for each signal that arrives.
  // One object at a time per process.
  TerminationSignals(std::initializer_list<int> numbers, std::function<void()> received);
  // The signals take their default action again.
  ~TerminationSignals();
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // Whether the handlers are in place.
  bool watching() const { return notifier_ != nullptr; }

 private:
  std::vector<int> numbers_;
  std::function<void()> received_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace os
