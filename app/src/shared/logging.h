// The application's diagnostic log, one category per area. Debug messages are
// off by default; tests and bug reports turn them on with, for example,
// QT_LOGGING_RULES="kestrovane.transfer.debug=true".
#pragma once

#include <exception>

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTransfer)
Q_DECLARE_LOGGING_CATEGORY(lcDiscovery)
Q_DECLARE_LOGGING_CATEGORY(lcWebReceiver)
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcController)

namespace logging {

// The text of an exception in flight, for a log line: the message of our own
// errors, what() of others, "unknown error" for anything else.
QString describe(const std::exception_ptr& error);

// Logs at debug level an error that the caller handles by passing over it;
// `where` says what was being done. Call it inside the catch block.
using Category = const QLoggingCategory& (*)();
void passedOver(Category category, const char* where, std::exception_ptr error = std::current_exception());

}  // namespace logging
