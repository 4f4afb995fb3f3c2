/*
 * Defines the log categories, each at info level by default, and turns a stored exception into a
 * log text by rethrowing it.
 */
#include "shared/logging.h"

#include "shared/errors.h"

Q_LOGGING_CATEGORY(lcTransfer, "kestrovane.transfer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDiscovery, "kestrovane.discovery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWebReceiver, "kestrovane.webreceiver", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPlatform, "kestrovane.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcController, "kestrovane.controller", QtInfoMsg)

namespace logging {

QString describe(const std::exception_ptr& error) {
  if (!error) {
    return QStringLiteral("no error");
  }
  try {
    // Rethrowing is the only way to reach the stored exception; AppError is caught first so its
    // QString message is used.
    std::rethrow_exception(error);
  } catch (const AppError& appError) {
    return appError.message();
  } catch (const std::exception& other) {
    return QString::fromUtf8(other.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

void passedOver(Category category, const char* where, std::exception_ptr error) {
  // noquote keeps the description from being printed inside quotes.
  qCDebug(category).noquote() << where << "passed over:" << describe(error);
}

}  // namespace logging
