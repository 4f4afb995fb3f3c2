// Where QML meets the controller: the values its properties read and the
// operations it can await. Every failure an operation lets through is caught
// and logged here; nothing escapes into the QML engine.
#include <qcoro/qcoroqmltask.h>

#include "controllers/kestrovane_controller.h"
#include "controllers/selection_rules.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/formatters.h"
#include "shared/logging.h"

namespace {

// A void operation gives null, or the sentence of what failed.
QCoro::Task<QVariant> settled(QCoro::Task<void> task, const char* name) {
  // The task is moved in and awaited here, so this wrapper owns it; catch (...) takes any
  // exception type, and name serves only as the log label.
  try {
    co_await std::move(task);
  } catch (...) {
    logging::passedOver(lcController, name);
    // A failure reaches QML as a string value, which a caller can tell apart from the null that
    // success gives.
    co_return QVariant(logging::describe(std::current_exception()));
  }
  co_return QVariant();
}

// Unlike settled, a failure is not reported to QML as text: it is logged and gives false, the same
// value as an operation that returned false, so QML cannot tell the two apart.
QCoro::Task<QVariant> settledBool(QCoro::Task<bool> task, const char* name) {
  try {
    const bool result = co_await std::move(task);
    co_return QVariant(result);
  } catch (...) {
    logging::passedOver(lcController, name);
  }
  co_return QVariant(false);
}

// PNG bytes, or null.
QCoro::Task<QVariant> settledBytes(QCoro::Task<std::optional<QByteArray>> task, const char* name) {
  // An absent preview and a failure both give null, so QML shows no image either way.
  try {
    const std::optional<QByteArray> bytes = co_await std::move(task);
    co_return bytes ? QVariant(*bytes) : QVariant();
  } catch (...) {
    logging::passedOver(lcController, name);
  }
  co_return QVariant();
}

// An already finished task giving null, for operations that decide not to run; QML sees the same
// null as after a successful settled operation.
QCoro::Task<QVariant> nothing() { co_return QVariant(); }

template <class T>
QVariant optionalValue(const std::optional<T>& value) {
  // An empty optional becomes an invalid QVariant, which the QML property reads as null; a present
  // value is wrapped whole with fromValue.
  return value ? QVariant::fromValue(*value) : QVariant();
}

QVariantMap entryMap(const IncomingEntryPreview& entry) {
  // Name and path go through formatters::shownName before QML sees them, kind goes as its enum
  // name string, and size is passed unchanged.
  return {{QStringLiteral("name"), formatters::shownName(entry.name)},
          {QStringLiteral("path"), formatters::shownName(entry.path)},
          {QStringLiteral("size"), entry.size},
          {QStringLiteral("kind"), enumName(entry.kind)}};
}

}  // namespace

QVariant KestrovaneController::qmlErrorMessage() const { return optionalValue(_errorMessage); }
QVariant KestrovaneController::qmlSelectedPeer() const { return optionalValue(selectedPeer()); }
QVariant KestrovaneController::qmlActiveTransfer() const { return optionalValue(activeTransfer()); }
QVariant KestrovaneController::qmlCompletedIncomingTransfer() const {
  return optionalValue(completedIncomingTransfer());
}
QVariant KestrovaneController::qmlWebReceiverSession() const { return optionalValue(_webReceiverSession); }

// A new PendingOffer is built from the waiting session's details on every read, so QML always sees
// the offer that waits now, or null when none does.
QVariant KestrovaneController::qmlPendingIncoming() const {
  if (!_pendingIncoming) {
    return QVariant();
  }
  const IncomingOfferDetails& details = _pendingIncoming->details();
  PendingOffer offer;
  // The key lets acceptIncomingAsync and declineIncoming(offerKey) ignore an answer meant for an
  // offer that has since been replaced.
  offer.key = _pendingOfferKey;
  // A failing transferId read leaves offer.transferId at its default instead of dropping the whole
  // offer, so the user can still see and answer it.
  try {
    offer.transferId = _pendingIncoming->transferId();
  } catch (...) {
    logging::passedOver(lcController, "reading the offer's id");
  }
  offer.senderName = formatters::shownName(details.senderName);
  offer.verificationCode = details.verificationCode;
  offer.files = formatters::shownNames(details.files);
  offer.totalBytes = details.totalBytes;
  offer.purpose = enumName(details.purpose);
  offer.containsText = details.containsText;
  for (const IncomingEntryPreview& entry : details.entries) {
    offer.entries.append(entryMap(entry));
  }
  return QVariant::fromValue(offer);
}

QVariantList KestrovaneController::qmlAutomaticScreenshotSources() const {
  QVariantList devices;
  for (const TrustedScreenshotDevice& device : _settings.automaticScreenshotSources) {
    // Each trusted source is wrapped on its own, so QML receives a plain list of values.
    devices.append(QVariant::fromValue(device));
  }
  return devices;
}

QString KestrovaneController::queuedStatusName(const QString& id) const {
  const std::optional<QueuedTransferStatus> status = queuedStatus(id);
  // An id with no queued status gives an empty string, not null.
  return status ? enumName(*status) : QString();
}

// Each Async method below hands its operation to one of the settled helpers above; the string is
// only the label logged on failure.
QCoro::QmlTask KestrovaneController::sendSelectedFilesAsync() { return settled(sendSelectedFiles(), "sending"); }
QCoro::QmlTask KestrovaneController::pauseTransferAsync(const QString& id) {
  // An empty id from QML is passed on as nullopt; what no id means is decided by pauseTransfer, as
  // by cancelTransfer below.
  return settled(pauseTransfer(id.isEmpty() ? std::nullopt : std::optional(id)), "pausing");
}
QCoro::QmlTask KestrovaneController::cancelTransferAsync(const QString& id) {
  return settled(cancelTransfer(id.isEmpty() ? std::nullopt : std::optional(id)), "cancelling");
}
QCoro::QmlTask KestrovaneController::resumeQueuedTransferAsync(const QString& id) {
  return settled(resumeQueuedTransfer(id), "resuming");
}
QCoro::QmlTask KestrovaneController::acceptIncomingAsync(qint64 offerKey) {
  // pendingOfferKey() is nullopt when nothing waits, so the comparison fails then too. Example:
  // the user answers offer 3 after offer 4 has taken its place; 3 differs from 4, so the call
  // gives null and accepts nothing.
  if (pendingOfferKey() != offerKey) {
    return nothing();  // that offer is no longer the one waiting
  }
  return settled(acceptIncoming(), "accepting an offer");
}
QCoro::QmlTask KestrovaneController::clearTransferHistoryAsync() {
  return settled(clearTransferHistory(), "clearing the history");
}
QCoro::QmlTask KestrovaneController::clearReceivedItemsAsync() {
  return settled(clearReceivedItems(), "clearing received items");
}
QCoro::QmlTask KestrovaneController::openReceivedFileAsync(const ReceivedFile& file) {
  return settled(openReceivedFile(file), "opening a received item");
}
QCoro::QmlTask KestrovaneController::revealReceivedFileAsync(const ReceivedFile& file) {
  return settled(revealReceivedFile(file), "revealing a received item");
}
QCoro::QmlTask KestrovaneController::receivedFilePreviewAsync(const ReceivedFile& file) {
  return settledBytes(receivedFilePreview(file), "previewing a received item");
}
QCoro::QmlTask KestrovaneController::receivedFileThumbnailAsync(const ReceivedFile& file) {
  // The same preview path as receivedFilePreviewAsync, capped at thumbnailDimension, and it logs
  // under the same label.
  return settledBytes(receivedFilePreview(file, selection_rules::thumbnailDimension), "previewing a received item");
}
QCoro::QmlTask KestrovaneController::openReceiveFolderAsync() {
  return settled(openReceiveFolder(), "opening the receive folder");
}
QCoro::QmlTask KestrovaneController::refreshNearbyDevicesAsync() {
  return settled(refreshNearbyDevices(), "refreshing nearby devices");
}
QCoro::QmlTask KestrovaneController::chooseFilesAsync() { return settled(chooseFiles(), "choosing files"); }
QCoro::QmlTask KestrovaneController::chooseFolderAsync() { return settled(chooseFolder(), "choosing a folder"); }
QCoro::QmlTask KestrovaneController::chooseClipboardAsync() {
  return settled(chooseClipboard(), "attaching the clipboard");
}
QCoro::QmlTask KestrovaneController::attachCapturedPhotoAsync(const QString& path) {
  return settled(attachCapturedPhoto(path), "attaching a photo");
}
QCoro::QmlTask KestrovaneController::selectedFilePreviewAsync(const ShareFile& file) {
  return settledBytes(selectedFilePreview(file), "loading a thumbnail");
}
QCoro::QmlTask KestrovaneController::setAutoAcceptTransfersAsync(bool value) {
  return settled(setAutoAcceptTransfers(value), "changing auto-accept");
}
QCoro::QmlTask KestrovaneController::setLaunchAtStartupAsync(bool value) {
  return settled(setLaunchAtStartup(value), "changing launch at startup");
}
QCoro::QmlTask KestrovaneController::setVisibleAsync(bool value) {
  return settled(setVisible(value), "changing visibility");
}
QCoro::QmlTask KestrovaneController::updateReceiveFolderNameAsync(const QString& name) {
  return settled(updateReceiveFolderName(name), "renaming the receive folder");
}
QCoro::QmlTask KestrovaneController::updateDeviceNameAsync(const QString& name) {
  return settled(updateDeviceName(name), "renaming the device");
}
QCoro::QmlTask KestrovaneController::setAutomaticScreenshotSourceAsync(const NearbyPeer& peer) {
  return settled(setAutomaticScreenshotSource(peer), "trusting a device");
}
QCoro::QmlTask KestrovaneController::removeAutomaticScreenshotSourceAsync(const QString& id) {
  return settled(removeAutomaticScreenshotSource(id), "forgetting a device");
}
QCoro::QmlTask KestrovaneController::startWebReceiverAsync() {
  return settled(startWebReceiver(), "starting the browser receiver");
}
QCoro::QmlTask KestrovaneController::stopWebReceiverAsync() {
  return settled(stopWebReceiver(), "stopping the browser receiver");
}
QCoro::QmlTask KestrovaneController::copyWebReceiverAddressAsync() {
  // Both copy operations go through settledBool, so QML gets true or false and never an error
  // text.
  return settledBool(copyWebReceiverAddress(), "copying the address");
}
QCoro::QmlTask KestrovaneController::copyWebReceiverCodeAsync() {
  return settledBool(copyWebReceiverCode(), "copying the code");
}
// The three page openers share one log label, so the log does not say which page failed.
QCoro::QmlTask KestrovaneController::openTermsPageAsync() { return settled(openTermsPage(), "opening a page"); }
QCoro::QmlTask KestrovaneController::openPrivacyPageAsync() { return settled(openPrivacyPage(), "opening a page"); }
QCoro::QmlTask KestrovaneController::openSupportPageAsync() { return settled(openSupportPage(), "opening a page"); }

// The meta-object is compiled here, where the QML task type is complete.
#include "moc_kestrovane_controller.cpp"
