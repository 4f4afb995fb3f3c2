#include "embedding/task_queue.h"

#include <deque>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace embedding {
namespace {

constexpr int kRoundLimit = 64;

// Touched on the main thread only.
struct TaskQueue {
  std::deque<std::function<void()>> tasks;
  // The application that has a round posted; null when none is.
  QPointer<QCoreApplication> postedTo;
  bool cleanupAdded = false;
};

TaskQueue& queue() {
  static TaskQueue q;
  return q;
}

void runRound();

void schedule(TaskQueue& q) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || q.postedTo == app) return;
  if (!q.cleanupAdded) {
    // What is still queued goes with the application, as its posted events do.
    qAddPostRoutine([] {
      // Taken out first: a task's destructor may queue another.
      const std::deque<std::function<void()>> dropped = std::exchange(queue().tasks, {});
      queue().cleanupAdded = false;
    });
    q.cleanupAdded = true;
  }
  q.postedTo = app;
  QMetaObject::invokeMethod(app, &runRound, Qt::QueuedConnection);
}

void runRound() {
  TaskQueue& q = queue();
  for (int n = 0; n < kRoundLimit && !q.tasks.empty(); ++n) {
    std::function<void()> task = std::move(q.tasks.front());
    q.tasks.pop_front();
    task();
  }
  q.postedTo = nullptr;
  if (!q.tasks.empty()) schedule(q);
}

}  // namespace

void postTask(std::function<void()> task) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app != nullptr && QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
    return;
  }
  TaskQueue& q = queue();
  q.tasks.push_back(std::move(task));
  schedule(q);
}

}  // namespace embedding
