// Waiting a moment awake instead of asleep. Where a transfer's blocks follow
// each other within microseconds, waking a sleeping thread costs about as much
// as the work it waits for (on a virtual machine most of all), and the thread
// or peer whose write wakes it pays too. A waiter that polls for a bounded span
// is found awake instead; one whose waits are longer sleeps as usual.
#pragma once

#include <chrono>

namespace awake_wait {

using Clock = std::chrono::steady_clock;

// A wait at most this long counts as close together, and the next wait after
// one stays awake this long before it sleeps.
inline constexpr std::chrono::microseconds kSpan{250};

// Whether waiting awake pays here: it takes a processor while it lasts, and a
// transfer keeps four busy already (each end's event loop and digest).
bool spareProcessors();

void relax();

// Polls `ready` until it holds or `span` passes; whether it held.
template <typename Ready>
bool awaitAwake(Ready&& ready, std::chrono::microseconds span) {
  const Clock::time_point end = Clock::now() + span;
  while (!ready()) {
    if (Clock::now() >= end) {
      return ready();
    }
    relax();
  }
  return true;
}

}  // namespace awake_wait
