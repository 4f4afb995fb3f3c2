#include "embedding/task_queue.h"

#include <deque>
#include <utility>

#include <QAbstractEventDispatcher>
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
  bool inRound = false;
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
  // A round starts when the loop is about to wait, so the work a frame
  // brings is done in the turn that read it: a round per frame on a transfer
  // connection, and a turn costs a poll. A timer due at once covers loops that
  // never wait (processEvents without waiting); unlike a posted event it does
  // not wake the loop through its wake-up descriptor, two system calls more.
  if (!q.roundTimer) {
    q.roundTimer = new QTimer(app);
    q.roundTimer->setSingleShot(true);
    q.roundTimer->setInterval(0);
    QObject::connect(q.roundTimer.data(), &QTimer::timeout, q.roundTimer.data(), &runRound);
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread())) {
      QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, q.roundTimer.data(), [] {
        TaskQueue& due = queue();
        // Not inside a round: a task may wait in an event loop of its own.
        if (due.inRound || due.postedTo != QCoreApplication::instance()) return;
        due.roundTimer->stop();
        runRound();
      });
    }
  }
  q.roundTimer->start();
}

void runRound() {
  TaskQueue& q = queue();
  q.inRound = true;
  for (int n = 0; n < kRoundLimit && !q.tasks.empty(); ++n) {
    std::function<void()> task = std::move(q.tasks.front());
    q.tasks.pop_front();
    task();
  }
  q.inRound = false;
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

bool tasksPending() { return !queue().tasks.empty(); }

}  // namespace embedding
