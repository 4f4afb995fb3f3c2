// Host requests whose failure only goes to the debug log.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>

// Awaits `task`; a failure is logged as `prefix` followed by its text.
QCoro::Task<void> logFailure(QCoro::Task<void> task, QString prefix);
