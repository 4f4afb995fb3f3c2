#include "shared/job_thread.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Records on which thread it was destroyed.
struct Witness {
  std::thread::id* destroyedOn;
  ~Witness() {
    if (destroyedOn != nullptr) {
      *destroyedOn = std::this_thread::get_id();
    }
  }
  Witness(std::thread::id* where) : destroyedOn(where) {}
  Witness(Witness&& other) noexcept : destroyedOn(std::exchange(other.destroyedOn, nullptr)) {}
};

// Jobs run one after another, each seen whole by the owner once settled;
// those close together on a thread of their own when threaded, all others
// where they are started. What a job holds is released on the owner's thread.
TEST(JobThread, RunsEachJobInOrderAndReleasesItOnTheOwner) {
  const struct {
    const char* name;
    bool threaded;
    std::chrono::microseconds closeTogether;
    std::chrono::microseconds gap;  // between two jobs
    bool onThread;                  // whether jobs after the first run on the thread
  } cases[] = {
      {"threaded, close together", true, 10s, 0us, true},
      {"threaded, far apart", true, 1ms, 2ms, false},
      {"not threaded", false, 10s, 0us, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    JobThread jobs("test jobs", c.threaded, c.closeTogether);
    std::vector<int> done;
    std::vector<bool> onThread;
    std::thread::id releasedOn;
    for (int i = 0; i < 50; ++i) {
      auto witness = std::make_shared<Witness>(&releasedOn);
      const std::thread::id owner = std::this_thread::get_id();
      jobs.start([&done, &onThread, i, owner, witness] {
        done.push_back(i);
        onThread.push_back(std::this_thread::get_id() != owner);
      });
      witness.reset();
      jobs.settle();
      ASSERT_EQ(done.size(), static_cast<size_t>(i + 1));
      EXPECT_EQ(releasedOn, std::this_thread::get_id());
      std::this_thread::sleep_for(c.gap);
    }
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(done[i], i);
      EXPECT_EQ(onThread[i], c.onThread && i > 0) << i;
    }
    jobs.settle();  // nothing in hand: returns at once
  }
}

// A job still running when its owner goes is finished first, and a settle
// waits however long the job takes.
TEST(JobThread, SettleAndTheEndWaitForASlowJob) {
  for (const bool threaded : {true, false}) {
    SCOPED_TRACE(threaded);
    std::atomic<bool> finished{false};
    {
      JobThread jobs("test jobs", threaded, 10s);
      jobs.start([] {});  // the first job runs in place
      jobs.start([&finished] {
        std::this_thread::sleep_for(30ms);
        finished = true;
      });
      jobs.settle();
      EXPECT_TRUE(finished);
      finished = false;
      jobs.start([&finished] {
        std::this_thread::sleep_for(30ms);
        finished = true;
      });
    }
    EXPECT_TRUE(finished);
  }
}

}  // namespace
