#include "shared/completion.h"

#include <map>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

namespace completion_detail {

namespace {

struct Table {
  std::map<Deadlines::Key, WaitSlot*> waiting;
  std::uint64_t added = 0;
  // Owned by the application; gone with it.
  QPointer<QTimer> timer;
  // When the timer is due, while it runs. It may be due before the earliest
  // deadline (one that was removed); it is not moved for that, and when it
  // comes it is set again for the earliest left.
  Deadlines::Clock::time_point due;
};

// Never destroyed: a slot may outlive static destruction.
Table& table() {
  static Table* const t = new Table;
  return *t;
}

}  // namespace

void Deadlines::arm(Clock::time_point at) {
  Table& t = table();
  if (!t.timer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
      return;
    }
    t.timer = new QTimer(app);
    t.timer->setSingleShot(true);
    // Never early, and late by no more than the loop is.
    t.timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t.timer.data(), &QTimer::timeout, t.timer.data(), &Deadlines::expire);
  } else if (t.timer->isActive() && t.due <= at) {
    return;
  }
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now());
  t.timer->start(std::max(wait, std::chrono::milliseconds(0)));
  t.due = at;
}

void Deadlines::expire() {
  Table& t = table();
  const Clock::time_point now = Clock::now();
  while (!t.waiting.empty() && t.waiting.begin()->first.at <= now) {
    WaitSlot* slot = t.waiting.begin()->second;
    t.waiting.erase(t.waiting.begin());
    slot->deadlinePassed();
  }
  if (!t.waiting.empty()) {
    arm(t.waiting.begin()->first.at);
  }
}

Deadlines::Key Deadlines::add(Clock::time_point at, WaitSlot* slot) {
  Table& t = table();
  const Key key{at, ++t.added};
  t.waiting.emplace(key, slot);
  arm(at);
  return key;
}

void Deadlines::remove(const Key& key) { table().waiting.erase(key); }

std::size_t Deadlines::pending() { return table().waiting.size(); }

}  // namespace completion_detail
