// What the transfer engine reports, for transfers in both directions: finish,
// progress, verification code and resume token. A report for an id that is
// no longer active changes nothing, and after the teardown none is heard.
#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/queue_rules.h"
#include "services/transfer/incoming_transfer_session.h"

// Each report callback holds only a QPointer and checks `alive` first, so a report arriving after
// the controller is deleted or disposed changes nothing.
TransferServiceOptions KestrovaneController::_serviceOptions(bool listening) {
  QPointer self(this);
  // This is false both when the controller object is gone and when it still exists but has been
  // disposed.
  const auto alive = [self] { return self && !self->_disposed; };
  TransferServiceOptions options;
  options.platform = _platform.get();
  options.deviceId = _deviceId.value_or(QString());
  options.deviceName = _settings.deviceName;
  options.publicKey = _identityPublicKey.value_or(QByteArray());
  options.resumeRootPath = _supportPath(QStringLiteral("resume"));
  // The label is asked for when needed and checks only that the controller exists, not
  // `_disposed`; it is empty once the controller is gone.
  options.receiveFolderLabel = [self] { return self ? self->_receiveFolderLabel() : QString(); };
  options.timings = _environment.transferTimings;
  if (_environment.volumeSpace) {
    options.volumeSpace = _environment.volumeSpace;
  }
  options.onFinished = [self, alive](const QString& id, TransferState state, const std::optional<QString>& message) {
    if (alive()) self->_finishTransfer(id, state, message);
  };
  options.onProgress = [self, alive](const QString& id, qint64 bytes) {
    if (alive()) self->_updateProgress(id, bytes);
  };
  // `_lateReceivedItems` is captured by value, not reached through `self`. A file reported after
  // teardown is therefore still recorded there, unlike the other reports, which are dropped.
  options.onReceivedFile = [self, alive, late = _lateReceivedItems](const QString& id, const ReceivedFile& file) {
    if (alive()) {
      self->_recordReceivedFile(id, file);
    } else {
      late->record(id, file);
    }
  };
  options.onResumeToken = [self, alive](const QString& id, const QString& token) {
    if (alive()) self->_storeResumeToken(id, token);
  };
  options.onVerificationCode = [self, alive](const QString& id, const QString& code) {
    if (alive()) self->_setVerificationCode(id, code);
  };
  if (listening) {
    options.onIncomingOffer = [self, alive](std::shared_ptr<IncomingTransferSession> session) {
      if (alive()) {
        self->_handleIncomingOffer(std::move(session));
      } else {
        // After teardown an offer is declined rather than ignored, so the session still gets an
        // answer.
        session->decline();
      }
    };
  } else {
    // An outgoing service only sends.
    options.onIncomingOffer = [](std::shared_ptr<IncomingTransferSession> session) { session->decline(); };
  }
  return options;
}

void KestrovaneController::_finishTransfer(const QString& id, TransferState state,
                                           const std::optional<QString>& message) {
  // Pending received files are applied first, so the record taken below carries them when
  // `receivedFiles` is checked.
  _applyReceivedFiles();
  qsizetype index = -1;
  for (qsizetype i = 0; i < _activeTransfers.size(); ++i) {
    if (_activeTransfers[i].id == id) {
      index = i;
      break;
    }
  }
  // A second finish for the same id finds nothing and returns, so each transfer finishes once.
  if (index < 0 || _disposed) {
    return;
  }
  const TransferRecord active = _activeTransfers.takeAt(index);
  _receivingSessions.erase(id);
  TransferRecordChanges changes;
  // For a complete 10 MB transfer whose last progress report said 9.75 MB, 10 MB is recorded.
  // Every other state keeps the last reported count.
  changes.transferredBytes = state == TransferState::complete ? active.totalBytes : active.transferredBytes;
  changes.state = state;
  changes.error = message;
  const TransferRecord record = active.copyWith(changes);
  _replaceHistory(record);

  std::optional<QList<ShareFile>> leftQueue;
  if (record.direction == TransferDirection::sent) {
    for (qsizetype i = 0; i < _outgoingQueue.size(); ++i) {
      if (_outgoingQueue[i].id != id) {
        continue;
      }
      // A complete or cancelled entry leaves the queue and its files are kept for release. A
      // failed entry stays marked failed, and a waiting one is paused with its resume token kept.
      // A transferring report changes nothing.
      if (state == TransferState::complete || state == TransferState::cancelled) {
        leftQueue = _outgoingQueue.takeAt(i).entries;
      } else if (state == TransferState::failed) {
        _outgoingQueue[i] = _outgoingQueue[i].copyWith({.status = QueuedTransferStatus::failed});
      } else if (state == TransferState::waiting) {
        _outgoingQueue[i] = _outgoingQueue[i].copyWith({.status = QueuedTransferStatus::paused});
      }
      break;
    }
  }
  if (record.direction == TransferDirection::received && state == TransferState::complete &&
      !record.receivedFiles.isEmpty()) {
    _showCompletedIncomingTransfer(record);
  }
  if (record.direction == TransferDirection::sent && state == TransferState::complete) {
    _showCompletedOutgoingTransfer(record);
  }
  if (state == TransferState::failed && message) {
    _errorMessage = *message;
  }
  _syncBackgroundMode();
  // The finish notification goes out only in the background and only for final states.
  if (!_isAppForeground && state != TransferState::waiting && state != TransferState::transferring) {
    startLogged(_notifyFinishedTransfer(record), QStringLiteral("Kestrovane completion notification failed: "));
  }
  _notify();
  _startHistorySave();
  _startQueueSave();
  // Files are released after the queue save has started, checked against the queue as it now
  // stands.
  if (leftQueue) {
    _releaseUnusedFiles(*leftQueue);
  }
  _startQueuePump();
}

void KestrovaneController::_releaseUnusedFiles(const QList<ShareFile>& entries) {
  // `queue_rules::filesToRelease` decides, from the finished entries and the remaining queue,
  // which files go back to the platform; an empty result calls nothing.
  const QList<ShareFile> release = queue_rules::filesToRelease(entries, _outgoingQueue);
  if (!release.isEmpty()) {
    startLogged(_platform->releasePickedFiles(release), QStringLiteral("Kestrovane could not release sent files: "));
  }
}

// A running transfer reports every 256 KiB and every entry: a fast one many
// thousand times a second. Each report only updates its record; the models,
// the listeners and the background mode follow at most every progress
// interval, or with the next change that notifies anyway.
void KestrovaneController::_updateProgress(const QString& id, qint64 transferredBytes) {
  TransferRecord* active = _findActive(id);
  // The first report after a wait, or for an unknown id, goes through `_changeActive`. That
  // switches the state to transferring and notifies at once, or does nothing when the id is not
  // active.
  if (active == nullptr || active->state != TransferState::transferring) {
    _changeActive(id, {.transferredBytes = transferredBytes, .state = TransferState::transferring});
    return;
  }
  // A repeated byte count changes nothing and starts no timer.
  if (active->transferredBytes == transferredBytes) {
    return;
  }
  *active = active->copyWith({.transferredBytes = transferredBytes});
  _replaceHistory(*active);
  _notifyWithinProgressInterval();
}

void KestrovaneController::_notifyWithinProgressInterval() {
  // A running timer is not restarted, so the delay counts from the first unshown change, not the
  // latest. After dispose no timer starts.
  if (!_progressTimer.isActive() && !_disposed) {
    _progressTimer.start(_environment.timings.progressInterval);
  }
}

// Carries out the deferred part of progress: the background mode and the listeners.
void KestrovaneController::_showProgress() {
  _syncBackgroundMode();
  _notify();
}

void KestrovaneController::_setVerificationCode(const QString& id, const QString& code) {
  _changeActive(id, {.verificationCode = code});
}

// Unlike progress, every change here updates the history, the background mode and the listeners at
// once.
void KestrovaneController::_changeActive(const QString& id, const TransferRecordChanges& changes) {
  TransferRecord* active = _findActive(id);
  if (active == nullptr) {
    return;  // finished already, or never ours
  }
  *active = active->copyWith(changes);
  _replaceHistory(*active);
  _syncBackgroundMode();
  _notify();
}

void KestrovaneController::_storeResumeToken(const QString& id, const QString& token) {
  // Only outgoing queue entries hold tokens. An id not in the queue is ignored, and the queue is
  // saved only when the token actually changed.
  for (QueuedTransfer& entry : _outgoingQueue) {
    if (entry.id == id) {
      if (entry.resumeToken != token) {
        entry = entry.copyWith({.resumeToken = token});
        _startQueueSave();
      }
      return;
    }
  }
}
