/*
 * Installs handlers that turn each listed signal into one byte on a process-wide pipe, and a
 * QSocketNotifier on its read end that, on the event loop, calls received_ once per byte read. The
 * destructor restores the default actions; the pipe stays open for a later object.
 */
#include "os/termination_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace os {
namespace {

// Written by the handler, read by the event loop.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  // write can change errno, and the interrupted code must find its errno as it left it.
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::initializer_list<int> numbers, std::function<void()> received)
    : numbers_(numbers), received_(std::move(received)) {
  // The pipe is made once per process. Non-blocking, a full pipe makes the handler drop its byte
  // instead of hanging, and the read loop ends once the pipe is empty.
  if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signalPipe[0] = signalPipe[1] = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
    char bytes[16];
    ssize_t count = 0;
    while ((count = ::read(signalPipe[0], bytes, sizeof bytes)) > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        if (received_) received_();
      }
    }
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  ::sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupted instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (const int number : numbers_) {
    ::sigaction(number, &action, nullptr);
  }
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  for (const int number : numbers_) {
    ::sigaction(number, &action, nullptr);
  }
}

}  // namespace os
