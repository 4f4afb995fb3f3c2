// Notifications for incoming offers and finished transfers, shown while the
// application is not in the foreground.
#include "controllers/kestrovane_controller.h"
#include "controllers/notification_texts.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/logging.h"

namespace {

// Describes the exception currently being handled, so it may only be called inside a catch block;
// the prefix is read as Latin-1.
void logFailed(const char* prefix) {
  qCDebug(lcController).noquote() << QString::fromLatin1(prefix) + logging::describe(std::current_exception());
}

}  // namespace

// The offer is shown under "incoming:<transfer id>", the key the finished-transfer notification
// later clears; any failure, including one from reading the session, is logged and swallowed.
QCoro::Task<void> KestrovaneController::_notifyIncomingTransfer(std::shared_ptr<IncomingTransferSession> session) {
  try {
    const QString id = session->transferId();
    const notification_texts::Notification notification = notification_texts::incomingTransfer(session->details());
    co_await _platform->showNotification(notification_texts::incomingId(id), notification.title, notification.body);
  } catch (...) {
    logFailed("Kestrovane incoming notification failed: ");
  }
}

QCoro::Task<void> KestrovaneController::_notifyFinishedTransfer(TransferRecord record) {
  // The bridge outlives the controller for requests in flight.
  const std::shared_ptr<PlatformService> platform = _platform;
  try {
    // The offer's notification is cleared first, then the outcome is shown under the separate
    // "transfer:<id>" key, so the two never replace each other.
    co_await platform->clearNotification(notification_texts::incomingId(record.id));
    const notification_texts::Notification notification = notification_texts::finishedTransfer(record);
    co_await platform->showNotification(notification_texts::transferId(record.id), notification.title,
                                        notification.body);
  } catch (...) {
    logFailed("Kestrovane completion notification failed: ");
  }
}

// A refused or failed permission request is only logged; the caller gets no error.
QCoro::Task<void> KestrovaneController::_requestNotificationPermission() {
  try {
    co_await _platform->requestNotificationPermission();
  } catch (...) {
    logFailed("Kestrovane notifications are unavailable: ");
  }
}
