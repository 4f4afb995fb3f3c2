// Incoming offers: a resume is accepted without asking, one fresh offer at a
// time waits for the user unless auto-accept or the trusted-screenshot rule
// takes it, and everything else is declined. Also what arrives: received
// items and browser uploads.
#include "controllers/history_rules.h"
#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/notification_texts.h"
#include "controllers/screenshot_rule.h"
#include "controllers/state_file_rules.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/errors.h"
#include "shared/logging.h"

namespace {

std::optional<QString> transferIdOf(const IncomingTransferSession& session) {
  try {
    return session.transferId();
  } catch (const AppError&) {
    return std::nullopt;
  }
}

// The record of an accepted offer as it starts.
TransferRecord receivedRecord(const QString& id, const IncomingOfferDetails& details, const Timestamp& startedAt) {
  TransferRecord record;
  record.id = id;
  record.peerName = details.senderName;
  record.files = details.files;
  record.totalBytes = details.totalBytes;
  record.direction = TransferDirection::received;
  record.state = TransferState::transferring;
  record.startedAt = startedAt;
  record.verificationCode = details.verificationCode;
  return record;
}

}  // namespace

const TransferRecord* KestrovaneController::_activeIncomingTransfer(const QString& id) const {
  for (const TransferRecord& record : _activeTransfers) {
    if (record.id == id && record.direction == TransferDirection::received) {
      return &record;
    }
  }
  return nullptr;
}

bool KestrovaneController::_receivesOtherThan(const std::optional<QString>& besides) const {
  for (const auto& [id, weak] : _receivingSessions) {
    const std::shared_ptr<IncomingTransferSession> session = weak.lock();
    if (id != besides && session && session->isReceiving()) {
      return true;
    }
  }
  return false;
}

void KestrovaneController::_handleIncomingOffer(std::shared_ptr<IncomingTransferSession> session) {
  if (session->details().isResume) {
    startLogged(_resumeIncoming(std::move(session)), QStringLiteral("Kestrovane resuming a transfer failed: "));
    return;
  }
  // A fresh offer under the id of a transfer that waits for its resume would
  // leave that transfer's record without an end.
  const std::optional<QString> id = transferIdOf(*session);
  if (_pendingIncoming || _receivesOtherThan(std::nullopt) || (id && _activeIncomingTransfer(*id) != nullptr)) {
    session->decline();
    return;
  }
  _pendingIncoming = session;
  _pendingOfferKey = ++_lastOfferKey;
  QPointer self(this);
  session->setOnDecisionWindowClosed([self, weak = std::weak_ptr(session)] {
    const std::shared_ptr<IncomingTransferSession> closed = weak.lock();
    if (self && closed) {
      self->_handleDecisionWindowClosed(closed);
    }
  });
  if (_settings.autoAcceptTransfers ||
      screenshot_rule::canAutoAcceptScreenshot(session->details(), _settings.automaticScreenshotSources)) {
    startLogged(acceptIncoming(), QStringLiteral("Kestrovane accepting a transfer failed: "));
    return;
  }
  _syncBackgroundMode();
  if (!_isAppForeground) {
    startLogged(_notifyIncomingTransfer(session), QStringLiteral("Kestrovane incoming notification failed: "));
  }
  _notify();
}

void KestrovaneController::_handleDecisionWindowClosed(const std::shared_ptr<IncomingTransferSession>& session) {
  if (_disposed || _pendingIncoming != session) {
    return;
  }
  _clearPendingIncoming();
  _syncBackgroundMode();
  _notify();
}

void KestrovaneController::_clearPendingIncoming() {
  if (!_pendingIncoming) {
    return;
  }
  if (const auto id = transferIdOf(*_pendingIncoming)) {
    startLogged(_platform->clearNotification(notification_texts::incomingId(*id)),
                QStringLiteral("Kestrovane could not clear a notification: "));
  }
  _pendingIncoming.reset();
  _pendingOfferKey = 0;
}

std::optional<qint64> KestrovaneController::pendingOfferKey() const {
  if (!_pendingIncoming) {
    return std::nullopt;
  }
  return _pendingOfferKey;
}

QCoro::Task<void> KestrovaneController::acceptIncoming() {
  if (!_pendingIncoming) {
    co_return;
  }
  co_await _acceptIncoming(_pendingIncoming);
}

QCoro::Task<void> KestrovaneController::_acceptIncoming(std::shared_ptr<IncomingTransferSession> session) {
  QPointer self(this);
  const std::optional<QString> id = transferIdOf(*session);
  if (id) {
    startLogged(_platform->clearNotification(notification_texts::incomingId(*id)),
                QStringLiteral("Kestrovane could not clear a notification: "));
  }
  bool ready = false;
  if (id) {
    ready = co_await _prepareReceiveFolder();
    if (!_alive(self)) {
      co_return;
    }
  }
  if (!ready) {
    session->decline();
    if (_pendingIncoming == session) {
      _clearPendingIncoming();
    }
    _setReceiveFolderError();
    _syncBackgroundMode();
    _notify();
    co_return;
  }
  // An offer the engine already gave up (its decision window closed) or that
  // was answered meanwhile leaves nothing behind: only an accepted session
  // becomes an active transfer that the engine will finish.
  const bool shown = _pendingIncoming == session;
  if (shown) {
    _clearPendingIncoming();
  }
  if (!shown || !session->accept()) {
    _syncBackgroundMode();
    _notify();
    co_return;
  }
  const TransferRecord record = receivedRecord(*id, session->details(), _now());
  _activeTransfers.append(record);
  _receivingSessions[*id] = session;
  _addToHistory(record);
  _syncBackgroundMode();
  _notify();
  co_await _saveHistory();
}

void KestrovaneController::declineIncoming() {
  if (_pendingIncoming) {
    _pendingIncoming->decline();
    _clearPendingIncoming();
  }
  _syncBackgroundMode();
  _notify();
}

void KestrovaneController::declineIncoming(qint64 offerKey) {
  if (pendingOfferKey() == offerKey) {
    declineIncoming();
  }
}

// True when the host made the receive folder ready; its failure is logged.
// Touches no member after the wait, so the caller checks that it is alive.
QCoro::Task<bool> KestrovaneController::_prepareReceiveFolder() {
  try {
    const bool ready = co_await _platform->prepareReceiveLocation();
    co_return ready;
  } catch (...) {
    logging::passedOver(lcController, "preparing the receive folder");
  }
  co_return false;
}

QString KestrovaneController::_receiveFolderLabel() const {
  return QStringLiteral("Downloads / ") + _settings.receiveFolderName;
}

void KestrovaneController::_setReceiveFolderError() {
  _errorMessage = _receiveFolderLabel() + QStringLiteral(" could not be prepared.");
}

QCoro::Task<void> KestrovaneController::_resumeIncoming(std::shared_ptr<IncomingTransferSession> session) {
  QPointer self(this);
  const std::optional<QString> id = transferIdOf(*session);
  const auto busyWithAnother = [&] { return _pendingIncoming || _receivesOtherThan(id); };
  if (!id || busyWithAnother()) {
    session->decline();
    co_return;
  }
  if (_activeIncomingTransfer(*id) != nullptr) {
    // The transfer being received, or waiting for this resume, back on a new connection.
    if (session->accept()) {
      _receivingSessions[*id] = session;
    }
    co_return;
  }
  const bool ready = co_await _prepareReceiveFolder();
  if (!_alive(self)) {
    co_return;
  }
  if (!ready) {
    session->decline();
    _setReceiveFolderError();
    _notify();
    co_return;
  }
  // Another offer may have come meanwhile; only one transfer is received at a time.
  if (busyWithAnother() || _activeIncomingTransfer(*id) != nullptr || !session->accept()) {
    session->decline();
    co_return;
  }
  // An earlier record keeps its bytes, start time and received items.
  const TransferRecord* earlier = _findHistory(*id);
  TransferRecord record = receivedRecord(*id, session->details(), earlier ? earlier->startedAt : _now());
  if (earlier) {
    record.transferredBytes = earlier->transferredBytes;
    record.receivedFiles = earlier->receivedFiles;
  }
  // Items published before the program ended, but after its last history
  // write, join the record; those the user cleared stay cleared.
  if (!earlier || !earlier->receivedItemsCleared) {
    record.receivedFiles = history_rules::withPublishedItems(record.receivedFiles, session->details().receivedItems);
  }
  _activeTransfers.append(record);
  _receivingSessions[*id] = session;
  if (earlier) {
    _replaceHistory(record);
  } else {
    _addToHistory(record);
  }
  _syncBackgroundMode();
  _notify();
  co_await _saveHistory();
}

// An item joins its record with the next notification, at most a progress
// interval later, as progress does.
void KestrovaneController::_recordReceivedFile(const QString& id, const ReceivedFile& file) {
  if (_findActive(id) == nullptr) {
    return;
  }
  _pendingReceivedFiles[id].append(file);
  _notifyWithinProgressInterval();
}

void KestrovaneController::_applyReceivedFiles() {
  if (_pendingReceivedFiles.isEmpty()) {
    return;
  }
  const QHash<QString, QList<ReceivedFile>> pending = std::exchange(_pendingReceivedFiles, {});
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (TransferRecord* active = _findActive(it.key())) {
      active->receivedFiles.append(it.value());
      _replaceHistory(*active);
    }
  }
  _startHistorySave();
}

void KestrovaneController::LateReceivedItems::record(const QString& id, const ReceivedFile& file) {
  if (!recording || !receiving.contains(id)) {
    return;
  }
  for (TransferRecord& record : history) {
    if (record.id == id) {
      record.receivedFiles.append(file);
      break;
    }
  }
  startLogged(historyWrites.enqueue(historyFile(_historyEncoding(history, queue))), state_files::historyWriteFailed);
}

void KestrovaneController::_recordLateReceivedItems() {
  if (!_supportDirectory) {
    return;
  }
  LateReceivedItems& late = *_lateReceivedItems;
  late.history = _history;
  late.queue = _outgoingQueue;
  for (const TransferRecord& record : _activeTransfers) {
    if (record.direction == TransferDirection::received) {
      late.receiving.insert(record.id);
    }
  }
  late.historyWrites = _historyWriteChain;
  late.historyFile = _stateFileWrite(state_files::historyFile);
  late.recording = true;
}

void KestrovaneController::_recordWebUpload(const QList<ReceivedFile>& files) {
  if (files.isEmpty() || _disposed) {
    return;
  }
  TransferRecord record;
  record.id = _randomId();
  record.peerName = QStringLiteral("Web browser");
  for (const ReceivedFile& file : files) {
    record.files.append(file.name);
    record.totalBytes += file.size;
  }
  record.transferredBytes = record.totalBytes;
  record.direction = TransferDirection::received;
  record.state = TransferState::complete;
  record.startedAt = _now();
  record.receivedFiles = files;
  _addToHistory(record);
  _showCompletedIncomingTransfer(record);
  _notify();
  _startHistorySave();
  if (!_isAppForeground) {
    startLogged(_notifyFinishedTransfer(record), QStringLiteral("Kestrovane completion notification failed: "));
  }
}
