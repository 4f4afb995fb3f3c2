// The host's diagnostic log. Off by default; tests and bug reports turn it on
// with QT_LOGGING_RULES="kestrovane.host.debug=true".
#pragma once

#include <exception>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcHost)

// Logs at debug level an exception that the caller handles by passing over
// it, with its text; `where` says what was being done.
void LogPassedOver(const char* where, const std::exception& error);
