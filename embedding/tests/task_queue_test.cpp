#include "embedding/task_queue.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "embedding/testing/wait.h"

namespace embedding {
namespace {

using testing::runUntil;

// Tasks run later, in the order they were queued, and what a task queues
// runs after what was queued before it.
TEST(TaskQueue, RunsLaterAndInOrder) {
  std::vector<int> ran;
  postTask([&] {
    ran.push_back(1);
    postTask([&] { ran.push_back(4); });
  });
  postTask([&] { ran.push_back(2); });
  postTask([&] { ran.push_back(3); });
  EXPECT_TRUE(ran.empty()) << "ran inside postTask()";
  ASSERT_TRUE(runUntil([&] { return ran.size() == 4; }));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// Rounds also start when the loop is about to wait; one must never start
// inside another, even when a task waits in an event loop of its own.
TEST(TaskQueue, ATaskInANestedLoopHoldsTheTasksAfterIt) {
  std::vector<int> ran;
  postTask([&] {
    QEventLoop nested;
    QTimer::singleShot(20, &nested, &QEventLoop::quit);
    nested.exec();
    ran.push_back(1);
  });
  postTask([&] { ran.push_back(2); });
  QEventLoop outer;
  postTask([&] { outer.quit(); });
  QTimer::singleShot(10000, &outer, &QEventLoop::quit);
  outer.exec();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(TaskQueue, ATaskFromAnotherThreadRunsOnTheMainThread) {
  QThread* ranOn = nullptr;
  std::thread worker([&] { postTask([&] { ranOn = QThread::currentThread(); }); });
  worker.join();
  ASSERT_TRUE(runUntil([&] { return ranOn != nullptr; }));
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

}  // namespace
}  // namespace embedding
