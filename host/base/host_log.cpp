/*
 * Defines the host category; below info level, it logs nothing by default.
 */
#include "base/host_log.h"

Q_LOGGING_CATEGORY(lcHost, "kestrovane.host", QtInfoMsg)

void LogPassedOver(const char* where, const std::exception& error) {
  qCDebug(lcHost).noquote() << where << "passed over:" << error.what();
}
