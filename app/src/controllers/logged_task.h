// Tasks that nobody waits for. A task keeps its failure until someone awaits
// it, so one started and let go would lose it without a word: each is
// started through `startLogged`, which awaits it and puts a failure in the
// debug log as every best-effort failure is logged ("Kestrovane <what>
// failed: <error>"). scripts/check-tasks fails on a task started otherwise.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <exception>
#include <utility>

#include "shared/logging.h"

// Awaits `task`; a failure is logged as `prefix` followed by its text.
template <class T>
QCoro::Task<void> logFailure(QCoro::Task<T> task, QString prefix) {
  try {
    co_await std::move(task);
  } catch (...) {
    qCDebug(lcController).noquote() << prefix + logging::describe(std::current_exception());
  }
}

// Starts `task` without waiting for it; a failure is logged as logFailure does.
template <class T>
void startLogged(QCoro::Task<T> task, QString prefix) {
  logFailure(std::move(task), std::move(prefix));  // the one start the check allows
}
