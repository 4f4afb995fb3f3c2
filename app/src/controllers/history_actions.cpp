// What the user does with the history and received items, and restoring the
// locations of earlier received files at start-up.
#include "controllers/history_rules.h"
#include "controllers/kestrovane_controller.h"
#include "shared/logging.h"

// Active ids are collected so the records of running transfers survive the clear; the new state is
// shown before the save, and picked files are released only after it.
QCoro::Task<void> KestrovaneController::clearTransferHistory() {
  QPointer self(this);
  QSet<QString> activeIds;
  for (const TransferRecord& record : _activeTransfers) {
    activeIds.insert(record.id);
  }
  const history_rules::ClearedHistory cleared = history_rules::clearHistory(_history, _outgoingQueue, activeIds);
  _history = cleared.history;
  _outgoingQueue = cleared.queue;
  _notify();
  co_await _saveHistoryAndQueue();
  // Files are released only if the controller survived the save and some failed entry left them
  // behind; a release failure is only logged, and the history stays cleared.
  if (!_alive(self) || cleared.filesToRelease.isEmpty()) {
    co_return;
  }
  try {
    co_await _platform->releasePickedFiles(cleared.filesToRelease);
  } catch (...) {
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane could not release cleared files: ") +
                                           logging::describe(std::current_exception());
  }
}

QCoro::Task<void> KestrovaneController::clearReceivedItems() {
  bool changedAny = false;
  for (TransferRecord& record : _history) {
    if (record.direction == TransferDirection::received && !record.receivedFiles.isEmpty()) {
      // The receivedItemsCleared mark makes needsLocations skip these records, so
      // _restoreReceivedFileLocations never refills them at start-up.
      record = record.copyWith({.receivedFiles = QList<ReceivedFile>(), .receivedItemsCleared = true});
      changedAny = true;
    }
  }
  if (!changedAny) {
    co_return;
  }
  // Active received transfers keep listing what they receive from here on.
  for (TransferRecord& active : _activeTransfers) {
    // Copying each active record back from history makes a running receive drop its cleared items
    // too.
    if (const TransferRecord* record = _findHistory(active.id)) {
      active = *record;
    }
  }
  _completedIncomingTransfers.clear();
  _notify();
  co_await _saveHistory();
}

QCoro::Task<void> KestrovaneController::openReceivedFile(ReceivedFile file) {
  QPointer self(this);
  std::optional<QString> error;
  try {
    // Text is opened by copying it to the clipboard; a file is checked for existence first, so a
    // missing file gets its own message instead of the general one.
    if (file.isText()) {
      if (!file.text) {
        error = QStringLiteral("This clipboard text is no longer available.");
      } else {
        co_await _platform->writeClipboardText(*file.text);
      }
    } else {
      const bool exists = co_await _platform->receivedFileExists(file.location);
      if (!exists) {
        error = QStringLiteral("This file has been moved or deleted.");
      } else {
        co_await _platform->openReceivedFile(file.location);
      }
    }
  } catch (...) {
    logging::passedOver(lcController, "opening a received item");
    error = QStringLiteral("This file could not be opened.");
  }
  // Every outcome overwrites _errorMessage, so a success sets it to nullopt and clears an earlier
  // error.
  if (!_alive(self)) {
    co_return;
  }
  _errorMessage = error;
  _notify();
}

QCoro::Task<void> KestrovaneController::revealReceivedFile(ReceivedFile file) {
  QPointer self(this);
  std::optional<QString> error;
  // Text fails at once without waiting, so the alive check is needed only on the file branch.
  if (file.isText()) {
    error = QStringLiteral("Clipboard text does not have a folder.");
  } else {
    try {
      const bool exists = co_await _platform->receivedFileExists(file.location);
      if (!exists) {
        error = QStringLiteral("This file has been moved or deleted.");
      } else {
        co_await _platform->revealReceivedFile(file.location);
      }
    } catch (...) {
      logging::passedOver(lcController, "revealing a received item");
      error = QStringLiteral("This file could not be shown in its folder.");
    }
    if (!_alive(self)) {
      co_return;
    }
  }
  _errorMessage = error;
  _notify();
}

QCoro::Task<std::optional<QByteArray>> KestrovaneController::receivedFilePreview(ReceivedFile file,
                                                                                qint64 maximumDimension) {
  // Text and missing files give nullopt without asking for a preview; failures are logged and also
  // give nullopt, so callers see no difference.
  if (file.isText()) {
    co_return std::nullopt;
  }
  try {
    const bool exists = co_await _platform->receivedFileExists(file.location);
    if (!exists) {
      co_return std::nullopt;
    }
    const std::optional<QByteArray> preview = co_await _platform->filePreview(file.location, maximumDimension);
    co_return preview;
  } catch (...) {
    logging::passedOver(lcController, "previewing a received item");
  }
  co_return std::nullopt;
}

QCoro::Task<void> KestrovaneController::openReceiveFolder() {
  QPointer self(this);
  std::optional<QString> error;
  try {
    co_await _platform->openReceiveFolder();
  } catch (...) {
    logging::passedOver(lcController, "opening the receive folder");
    // With receiveFolderName "Shared" the message reads "Downloads / Shared could not be opened."
    error = _receiveFolderLabel() + QStringLiteral(" could not be opened.");
  }
  if (!_alive(self)) {
    co_return;
  }
  _errorMessage = error;
  _notify();
}

QCoro::Task<void> KestrovaneController::_restoreReceivedFileLocations() {
  QPointer self(this);
  try {
    // Only records that need locations give names, each name once; with none, the platform is not
    // asked.
    const QStringList names = history_rules::namesToLocate(_history);
    if (names.isEmpty()) {
      co_return;
    }
    const QList<ReceivedFile> located = co_await _platform->locateReceivedFiles(names);
    if (!_alive(self)) {
      co_return;
    }
    bool changedAny = false;
    // The history is saved only when some record gained files; a failure anywhere, the save
    // included, is only logged.
    _history = history_rules::withLocatedFiles(_history, located, &changedAny);
    if (changedAny) {
      co_await _saveHistory();
    }
  } catch (...) {
    logging::passedOver(lcController, "restoring received locations");
  }
}
