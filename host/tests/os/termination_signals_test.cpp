// The session's end taken on the event loop.
#include "os/termination_signals.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "embedding/testing/wait.h"

namespace {

using embedding::testing::runFor;
using embedding::testing::runUntil;

TEST(TerminationSignals, EachSignalIsHandledOnTheLoopUntilTheWatchEnds) {
  int received = 0;
  {
    const os::TerminationSignals watch({SIGTERM, SIGHUP}, [&] { ++received; });
    ASSERT_TRUE(watch.watching());
    ::raise(SIGTERM);
    // The callback runs from the event loop, not in the signal handler, so nothing is counted as
    // raise returns.
    EXPECT_EQ(received, 0) << "run inside the handler";
    ASSERT_TRUE(runUntil([&] { return received == 1; }));
    ::raise(SIGHUP);
    ::raise(SIGHUP);
    // Two raised SIGHUPs must give two callbacks, bringing the total to 3.
    ASSERT_TRUE(runUntil([&] { return received == 3; }));
  }
  // Once the watch is gone, each signal's action is back to the default.
  for (const int number : {SIGTERM, SIGHUP}) {
    struct sigaction current {};
    ::sigaction(number, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL) << number;
  }
  // A second watch in the same process works as the first.
  const os::TerminationSignals again({SIGHUP}, [&] { ++received; });
  ::raise(SIGHUP);
  EXPECT_TRUE(runUntil([&] { return received == 4; }));
  // The extra wait checks that the single SIGHUP was not counted twice.
  runFor(std::chrono::milliseconds(20));
  EXPECT_EQ(received, 4);
}

}  // namespace
