/*
 * Tests that several waits on separate Completion values, running at once, each end either by
 * their value or no earlier than their own limit, and that each wait gives back its entry in the
 * shared Deadlines count. Each case starts one waitOnce coroutine per wait, in order, and arms
 * precise single-shot timers that complete some of the values. It then runs the event loop until
 * every Outcome is done and checks values, elapsed times and the pending count. A second test
 * checks that a WaitSlot dropped before its deadline removes its pending entry at once.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include "embedding/testing/wait.h"
#include "shared/completion.h"

using namespace std::chrono_literals;
using completion_detail::Deadlines;
using embedding::testing::runUntil;

namespace {

// One wait among several at once: its limit, when its value comes (never
// when unset), and what it should give.
struct Wait {
  // With no limit the wait ends only by its value.
  std::optional<std::chrono::milliseconds> limit;
  std::optional<std::chrono::milliseconds> valueAfter;
  bool givesValue;
};

struct Case {
  const char* name;
  std::vector<Wait> waits;  // parked in this order
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class DeadlinesTest : public ::testing::TestWithParam<Case> {};

struct Outcome {
  bool done = false;
  bool value = false;
  qint64 elapsedMs = 0;
};

// The outcome is shared with the test, which reads it after the coroutine ends; done is written
// last, so the test's loop never sees done before value and elapsed time are set.
QCoro::Task<void> waitOnce(Completion<int> completion, std::optional<std::chrono::milliseconds> limit,
                           std::shared_ptr<Outcome> outcome) {
  QElapsedTimer clock;
  clock.start();
  // The clock starts before the wait, so for a wait that runs out, elapsedMs can be compared
  // directly against its limit.
  const std::optional<int> value = co_await completion.wait(limit);
  outcome->elapsedMs = clock.elapsed();
  outcome->value = value.has_value();
  outcome->done = true;
}

TEST_P(DeadlinesTest, EachWaitEndsByItsValueOrNotBeforeItsOwnLimit) {
  // Compared against the count taken before the test, not against zero, so only this test's waits
  // are measured.
  const std::size_t before = Deadlines::pending();
  std::vector<std::shared_ptr<Outcome>> outcomes;
  // Kept until the end of the test, because destroying a QTimer stops it before it fires.
  std::vector<std::unique_ptr<QTimer>> values;
  for (const Wait& wait : GetParam().waits) {
    Completion<int> completion;
    auto outcome = std::make_shared<Outcome>();
    outcomes.push_back(outcome);
    waitOnce(completion, wait.limit, outcome);
    if (wait.valueAfter) {
      auto timer = std::make_unique<QTimer>();
      timer->setSingleShot(true);
      timer->setTimerType(Qt::PreciseTimer);
      // The copy of completion is captured and made mutable so that complete can be called on it
      // when the timer fires.
      QObject::connect(timer.get(), &QTimer::timeout, [completion]() mutable { completion.complete(1); });
      timer->start(*wait.valueAfter);
      values.push_back(std::move(timer));
    }
  }
  // The ASSERT stops the test when runUntil gives up, before outcomes that never finished are
  // read.
  ASSERT_TRUE(runUntil([&] { return std::all_of(outcomes.begin(), outcomes.end(), [](auto& o) { return o->done; }); }));
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Wait& wait = GetParam().waits[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(outcomes[i]->value, wait.givesValue);
    // Only waits ending without a value are timed; in EarliestEndsByValue the third wait (limit
    // 60ms, value at 400ms) must end empty after at least 60ms.
    if (!wait.givesValue) {
      EXPECT_GE(outcomes[i]->elapsedMs, wait.limit->count()) << "a deadline never comes early";
    }
  }
  EXPECT_EQ(Deadlines::pending(), before) << "every wait let go of its deadline";
}

INSTANTIATE_TEST_SUITE_P(
    Waits, DeadlinesTest,
    ::testing::Values(
        Case{"ValueBeforeLimit", {{200ms, 20ms, true}}},
        Case{"LimitWithoutValue", {{40ms, std::nullopt, false}}},
        Case{"NoLimit", {{std::nullopt, 30ms, true}}},
        // The timer set for the first must be brought forward for the second.
        Case{"LaterWaitWithEarlierLimit", {{300ms, std::nullopt, false}, {30ms, std::nullopt, false}}},
        // The earliest ends by its value; the one after it still waits its own limit.
        Case{"EarliestEndsByValue", {{40ms, 5ms, true}, {90ms, std::nullopt, false}, {60ms, 400ms, false}}},
        Case{"SameLimit", {{50ms, std::nullopt, false}, {50ms, std::nullopt, false}, {50ms, 10ms, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A waiter that goes away with its deadline set leaves nothing to wake.
TEST(Deadlines, SlotGoneBeforeItsDeadline) {
  const std::size_t before = Deadlines::pending();
  {
    // The slot parks a no-op coroutine with a 20ms deadline and is destroyed at the end of the
    // block, before that deadline passes.
    auto slot = std::make_shared<completion_detail::WaitSlot>();
    slot->park(std::noop_coroutine(), 20ms);
    EXPECT_EQ(Deadlines::pending(), before + 1);
  }
  EXPECT_EQ(Deadlines::pending(), before);
  // Runs the loop past the 20ms deadline, so any timer still set for the destroyed slot would fire
  // within this test.
  embedding::testing::runFor(50ms);
}

}  // namespace
