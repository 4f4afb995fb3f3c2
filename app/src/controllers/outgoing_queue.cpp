// Sending: the selection becomes one queued transfer per recipient, and the
// queue pump runs them, at most three at once and one per peer. Pause,
// cancel and resume act on them.
#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/queue_rules.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/logging.h"

// Builds one history record and one queue entry per selected recipient, all sharing the same
// files, total and start time, then clears the files while the recipients stay selected; e.g.
// files of 10 and 30 bytes sent to 3 peers give 3 entries, each totalling 40 bytes.
QCoro::Task<void> KestrovaneController::sendSelectedFiles() {
  if (!canSend()) {
    co_return;
  }
  // The recipient would refuse the manifest; the selection stays to be made smaller.
  if (_selectedFiles.size() > transfer_protocol::kMaxEntries) {
    _errorMessage = QStringLiteral("A transfer can hold at most 5,000 items.");
    _notify();
    co_return;
  }
  const Timestamp now = _now();
  // A copy, so the entries stay intact after _selectedFiles is cleared below.
  const QList<ShareFile> entries = _selectedFiles;
  QStringList names;
  qint64 totalBytes = 0;
  for (const ShareFile& entry : entries) {
    names.append(entry.name);
    totalBytes += entry.size;
  }
  for (const NearbyPeer& peer : _selectedPeers) {
    TransferRecord record;
    // Each recipient gets its own random id, which keys its queue entry, history record, service
    // and notifications alike.
    record.id = _randomId();
    record.peerName = peer.name;
    record.files = names;
    record.totalBytes = totalBytes;
    record.direction = TransferDirection::sent;
    record.state = TransferState::waiting;
    record.startedAt = now;
    // Queued first, so that the history keeps its record.
    _outgoingQueue.append(queue_rules::queuedTransferTo(peer, record.id, entries, now));
    _addToHistory(record);
  }
  _selectedFiles.clear();
  _notify();
  // A save failure reaches the caller of this task, but the pump is started regardless.
  co_await _saveThenPump("saving new transfers");
}

// Saves, then starts the pump even when the save threw; the failure is logged under `what` and
// rethrown only afterwards, so the caller still sees it.
QCoro::Task<void> KestrovaneController::_saveThenPump(const char* what) {
  QPointer self(this);
  std::exception_ptr failure;
  try {
    co_await _saveHistoryAndQueue();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_alive(self)) {
    co_return;
  }
  // Whatever the writes gave: with a stable peer list nothing else would start them.
  _startQueuePump();
  if (failure) {
    logging::passedOver(lcController, what, failure);
    std::rethrow_exception(failure);
  }
}

// Only one pump runs at a time: a call made while one runs only sets _queuePumpRequested for the
// running pump to notice. Nothing starts without the transfer service, the device id and the
// identity key.
QCoro::Task<void> KestrovaneController::_startNextQueuedTransfer() {
  if (_disposed) {
    co_return;
  }
  if (_isPumpingQueue) {
    _queuePumpRequested = true;
    co_return;
  }
  if (!_transferService || !_deviceId || !_identityPublicKey) {
    co_return;
  }
  QPointer self(this);
  _isPumpingQueue = true;
  std::exception_ptr failure;
  try {
    // Passes repeat while a start was requested during the await and a slot is still free; with 3
    // services running the loop ends and the request stays set for the restart below.
    do {
      co_await _runQueuePass();
      if (!_alive(self)) {
        co_return;
      }
    } while (_queuePumpRequested &&
             static_cast<qsizetype>(_outgoingServices.size()) < queue_rules::maximumRunningTransfers);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_alive(self)) {
    co_return;
  }
  // The flag is cleared before restarting, otherwise the new call would find the pump running and
  // only set the request again.
  _isPumpingQueue = false;
  if (_queuePumpRequested) {
    // With all slots full the new pump's pass clears the request and starts nothing; the next
    // start comes when a finished transfer pumps again.
    _startQueuePump();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// Started without waiting; its failures end up in the debug log.
void KestrovaneController::_startQueuePump() {
  startLogged(_startNextQueuedTransfer(), QStringLiteral("Kestrovane queue pump failed: "));
}

// Starts runnable entries while fewer than 3 services run, excluding peers that already run one,
// and reports whether it touched the queue; the save is awaited only then.
QCoro::Task<bool> KestrovaneController::_runQueuePass() {
  _queuePumpRequested = false;
  bool changedQueue = false;
  while (static_cast<qsizetype>(_outgoingServices.size()) < queue_rules::maximumRunningTransfers) {
    // Rebuilt each round because the entry just started adds its peer: with nothing running, the
    // queue [A to p1, B to p1, C to p2] starts A, skips B as p1 is busy, then starts C.
    QSet<QString> busy;
    for (const auto& [id, peerId] : _outgoingPeerIds) {
      busy.insert(peerId);
    }
    const auto next = queue_rules::nextRunnable(_outgoingQueue, _peers, busy, _awaitingDiscovery);
    if (!next) {
      break;
    }
    // Copied, since the queue can change while the transfer runs.
    const QueuedTransfer entry = _outgoingQueue[next->index];
    changedQueue = true;
    const TransferRecord* record = _findHistory(entry.id);
    // An entry without a history record is dropped from the queue and the search starts again.
    if (record == nullptr) {
      _outgoingQueue.removeIf([&](const QueuedTransfer& queued) { return queued.id == entry.id; });
      continue;
    }
    // The record goes back to waiting, with any earlier error cleared.
    const TransferRecord started = record->copyWith({.state = TransferState::waiting, .clearError = true});
    _replaceHistory(started);
    _activeTransfers.append(started);
    std::shared_ptr<TransferService> service = _createOutgoingTransferService();
    // The service and peer are stored before the transfer starts, so the next round already counts
    // this slot and this busy peer.
    _outgoingServices[entry.id] = service;
    _outgoingPeerIds[entry.id] = entry.peerId;
    _syncBackgroundMode();
    _notify();
    // The transfer runs on its own; this loop does not wait for it.
    startLogged(_runOutgoingTransfer(next->livePeer, entry, std::move(service)),
                QStringLiteral("Kestrovane outgoing transfer failed: "));
  }
  if (changedQueue) {
    co_await _saveHistoryAndQueue();
  }
  co_return changedQueue;
}

QCoro::Task<void> KestrovaneController::_runOutgoingTransfer(std::optional<NearbyPeer> livePeer, QueuedTransfer entry,
                                                             std::shared_ptr<TransferService> service) {
  QPointer self(this);
  std::exception_ptr failure;
  // The one refusal of the engine's that the user can act on.
  QString reason = QStringLiteral("The transfer could not be completed.");
  try {
    const NearbyPeer peer = entry.peer(livePeer);
    co_await service->sendFiles(entry.entries, peer, entry.purpose, entry.resumeToken, entry.id);
  } catch (const UnavailableFileError& unavailable) {
    reason = unavailable.message();
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // After a teardown the teardown disposes the service.
  if (!_alive(self)) {
    co_return;
  }
  // On success nothing is recorded here.
  if (failure) {
    _finishTransfer(entry.id, TransferState::failed, reason);
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane outgoing transfer failed: ") +
                                           logging::describe(failure);
  }
  const auto it = _outgoingServices.find(entry.id);
  // The maps are cleared only while they still hold this very service, so a service that replaced
  // it under the same id is left alone.
  if (it != _outgoingServices.end() && it->second == service) {
    _outgoingServices.erase(it);
    _outgoingPeerIds.erase(entry.id);
  }
  // The service is disposed after its slot is freed, and the pump is started to fill that slot.
  co_await service->dispose();
  if (_alive(self)) {
    _startQueuePump();
  }
}

std::shared_ptr<TransferService> KestrovaneController::_createOutgoingTransferService() {
  return std::make_shared<TransferService>(_serviceOptions(false));
}

QCoro::Task<void> KestrovaneController::pauseTransfer(std::optional<QString> id) {
  // Without an id the first active transfer is the target; only sent transfers can be paused.
  const TransferRecord* record = id ? _findActive(*id) : (_activeTransfers.isEmpty() ? nullptr : &_activeTransfers[0]);
  if (record == nullptr || record->direction != TransferDirection::sent) {
    co_return;
  }
  QPointer self(this);
  const auto it = _outgoingServices.find(record->id);
  bool paused = false;
  if (it != _outgoingServices.end()) {
    const std::shared_ptr<TransferService> service = it->second;
    // A false result, or no outgoing service for the id, shows the update message below.
    paused = co_await service->pauseActiveTransfer();
    if (!_alive(self)) {
      co_return;
    }
  }
  // A paused transfer is finished by the engine as waiting.
  if (!paused) {
    _errorMessage = QStringLiteral("Update Kestrovane on the other device to pause this transfer.");
    _notify();
  }
}

QCoro::Task<void> KestrovaneController::cancelTransfer(std::optional<QString> id) {
  const TransferRecord* record = id ? _findActive(*id) : (_activeTransfers.isEmpty() ? nullptr : &_activeTransfers[0]);
  // An id that is not active may still be waiting in the queue.
  if (record == nullptr) {
    if (id) {
      co_await _cancelQueuedTransfer(*id);
    }
    co_return;
  }
  QPointer self(this);
  // The id and direction are copied before any await, since record can point into
  // _activeTransfers, which can change meanwhile.
  const QString transferId = record->id;
  const bool received = record->direction == TransferDirection::received;
  const auto it = _outgoingServices.find(transferId);
  // The outgoing service, else the listening one, is kept alive for the call.
  std::shared_ptr<TransferService> outgoing = it != _outgoingServices.end() ? it->second : nullptr;
  // A sent transfer without its own service falls back to the listening service, which is asked to
  // cancel its active transfer.
  TransferService* service = outgoing ? outgoing.get() : _transferService.get();
  if (service != nullptr) {
    // A received transfer recorded as cancelled is never resumed.
    if (received && !outgoing) {
      co_await service->cancelReceivedTransfer(transferId);
    } else {
      co_await service->cancelActiveTransfer();
    }
    if (!_alive(self)) {
      co_return;
    }
  }
  // The record is finished as cancelled even when there was no service to call.
  _finishTransfer(transferId, TransferState::cancelled, QStringLiteral("Transfer cancelled."));
}

QCoro::Task<void> KestrovaneController::_cancelQueuedTransfer(QString id) {
  QList<ShareFile> entries;
  // Every queued entry with the id is removed and its files collected for release.
  const qsizetype removed = _outgoingQueue.removeIf([&](const QueuedTransfer& queued) {
    if (queued.id != id) {
      return false;
    }
    entries += queued.entries;
    return true;
  });
  if (removed == 0) {
    co_return;
  }
  // Nothing runs it, so nothing else will end it.
  if (const TransferRecord* record = _findHistory(id)) {
    _replaceHistory(
        record->copyWith({.state = TransferState::cancelled, .error = QStringLiteral("Transfer cancelled.")}));
  }
  // The id also leaves the set of entries awaiting discovery.
  _awaitingDiscovery.remove(id);
  _notify();
  _releaseUnusedFiles(entries);
  co_await _saveHistoryAndQueue();
}

// Only the first entry with the id is set pending; its record returns to waiting without its
// error, and the pump starts once the save finishes.
QCoro::Task<void> KestrovaneController::resumeQueuedTransfer(QString id) {
  QueuedTransfer* entry = nullptr;
  for (QueuedTransfer& queued : _outgoingQueue) {
    if (queued.id == id) {
      entry = &queued;
      break;
    }
  }
  if (entry == nullptr) {
    co_return;
  }
  *entry = entry->copyWith({.status = QueuedTransferStatus::pending});
  if (const TransferRecord* record = _findHistory(id)) {
    _replaceHistory(record->copyWith({.state = TransferState::waiting, .clearError = true}));
  }
  _errorMessage.reset();
  _notify();
  co_await _saveThenPump("saving a resumed transfer");
}

// The first matching entry's status; nullopt means the id is not queued.
std::optional<QueuedTransferStatus> KestrovaneController::queuedStatus(const QString& id) const {
  for (const QueuedTransfer& entry : _outgoingQueue) {
    if (entry.id == id) {
      return entry.status;
    }
  }
  return std::nullopt;
}
