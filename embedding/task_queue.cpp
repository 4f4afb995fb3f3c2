#include "embedding/task_queue.h"

#include <deque>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

namespace embedding {
namespace {

constexpr int kRoundLimit = 64;

// Touched on the main thread only.
struct TaskQueue {
  std::deque<std::function<void()>> tasks;
  // The application that has a round due (its timer started, or the round
  // running); null when none is.
  QPointer<QCoreApplication> postedTo;
  // Starts the round that is due; owned by that application.
  QPointer<QTimer> roundTimer;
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
  // A timer due at once, not a posted event: the loop takes it on its next
  // turn without being woken through its wake-up descriptor, which costs two
  // system calls per round, a round per frame on a transfer connection.
  if (!q.roundTimer) {
    q.roundTimer = new QTimer(app);
    q.roundTimer->setSingleShot(true);
    q.roundTimer->setInterval(0);
    QObject::connect(q.roundTimer.data(), &QTimer::timeout, q.roundTimer.data(), &runRound);
  }
  q.roundTimer->start();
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
