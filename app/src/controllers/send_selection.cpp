// The send selection: entries from pickers, drops, shares, the clipboard and
// the camera, measured before they can be sent; the recipients; thumbnails;
// and discovery's peer list, which keeps the recipients in step.
#include <qcoro/qcorofuture.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/selection_rules.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/logging.h"

using selection_rules::identityOf;

// Shared by the measuring workers: next is the index of the next entry to claim, and results holds
// one flag per entry, false until that entry is measured.
struct KestrovaneController::PrepareRun {
  qsizetype next = 0;
  QList<bool> results;
};

// The first recipient, or nullopt when none is selected.
std::optional<NearbyPeer> KestrovaneController::selectedPeer() const {
  if (_selectedPeers.isEmpty()) {
    return std::nullopt;
  }
  return _selectedPeers.first();
}

// Entries not yet measured count as zero.
qint64 KestrovaneController::selectedBytes() const {
  qint64 total = 0;
  for (const ShareFile& entry : _selectedFiles) {
    total += entry.size;
  }
  return total;
}

// True while a pick or drop is in progress or any path is still being measured; this blocks
// canSend and new picks.
bool KestrovaneController::attachingItems() const { return _attachOperations > 0 || !_preparingPaths.isEmpty(); }

bool KestrovaneController::isPreparingSelectedFile(const ShareFile& file) const {
  return _preparingPaths.contains(file.path);
}

bool KestrovaneController::canSend() const {
  return selection_rules::canSend(attachingItems(), _selectedFiles, _selectedPeers);
}

// Adds only entries whose identity is neither selected already nor earlier in `entries`, and
// returns those; picking [a, a, b] with a already selected adds only b.
QList<ShareFile> KestrovaneController::_addSelectedFiles(const QList<ShareFile>& entries) {
  QList<selection_rules::SelectionIdentity> identities;
  for (const ShareFile& entry : _selectedFiles) {
    identities.append(identityOf(entry));
  }
  QList<ShareFile> added;
  for (const ShareFile& entry : entries) {
    const auto identity = identityOf(entry);
    if (!identities.contains(identity)) {
      identities.append(identity);
      _selectedFiles.append(entry);
      added.append(entry);
    }
  }
  return added;
}

// Paths to measure are marked as preparing before the notify, so canSend stays false until each is
// done; true when nothing needs measuring.
QCoro::Task<bool> KestrovaneController::_attachSelectedFiles(QList<ShareFile> entries) {
  QList<ShareFile> toMeasure;
  for (const ShareFile& entry : _addSelectedFiles(entries)) {
    if (selection_rules::needsMeasuring(entry)) {
      toMeasure.append(entry);
      _preparingPaths.insert(entry.path);
    }
  }
  _notify();
  if (toMeasure.isEmpty()) {
    co_return true;
  }
  const bool measured = co_await _prepareSelectedFiles(toMeasure);
  co_return measured;
}

QCoro::Task<bool> KestrovaneController::_prepareSelectedFiles(QList<ShareFile> entries) {
  // Starts min(8, n) workers over one shared run: 20 files give 8 workers that each pull the next
  // index until all 20 are claimed. True only when every entry was measured.
  auto run = std::make_shared<PrepareRun>();
  run->results = QList<bool>(entries.size(), false);
  std::vector<QCoro::Task<void>> workers;
  const qsizetype count = std::min<qsizetype>(selection_rules::maximumSizeReads, entries.size());
  for (qsizetype i = 0; i < count; ++i) {
    workers.push_back(_prepareWorker(entries, run));
  }
  for (QCoro::Task<void>& worker : workers) {
    co_await std::move(worker);
  }
  co_return !run->results.contains(false);
}

QCoro::Task<void> KestrovaneController::_prepareWorker(QList<ShareFile> entries, std::shared_ptr<PrepareRun> run) {
  QPointer self(this);
  while (run->next < entries.size()) {
    // The index is claimed before the await, so two workers never measure the same entry.
    const qsizetype index = run->next++;
    const bool measured = co_await _prepareSelectedFile(entries[index]);
    run->results[index] = measured;
    // When the controller goes away the worker stops; entries never claimed keep false.
    if (!_alive(self)) {
      co_return;
    }
  }
}

QCoro::Task<qint64> KestrovaneController::_measureFile(QString path) {
  // A measureFile from the environment replaces the platform one.
  if (_environment.measureFile) {
    const qint64 size = co_await _environment.measureFile(path);
    co_return size;
  }
  // A stat of a slow disk or a network folder must not hold the event loop.
  auto measure = [platform = _platform, path]() -> std::pair<qint64, std::exception_ptr> {
    try {
      // The exception is returned with the result and rethrown below, on the awaiting side.
      return {platform->selectedFileSize(path), nullptr};
    } catch (...) {
      return {0, std::current_exception()};
    }
  };
  const std::pair<qint64, std::exception_ptr> result = co_await QtConcurrent::run(std::move(measure));
  if (result.second) {
    std::rethrow_exception(result.second);
  }
  co_return result.first;
}

QCoro::Task<bool> KestrovaneController::_prepareSelectedFile(ShareFile entry) {
  QPointer self(this);
  // Taken before the await; the entry is found again by identity, since the selection may change
  // meanwhile.
  const auto identity = identityOf(entry);
  bool measured = true;
  qint64 size = 0;
  try {
    size = co_await _measureFile(entry.path);
  } catch (...) {
    logging::passedOver(lcController, "measuring a selected file");
    measured = false;
  }
  if (!_alive(self)) {
    co_return false;
  }
  // The first selected entry with the same identity takes the size; an entry that could not be
  // measured leaves the selection entirely.
  if (measured) {
    for (ShareFile& selected : _selectedFiles) {
      if (identityOf(selected) == identity) {
        ShareFile copy = selected;
        copy.size = size;
        selected = copy;
        break;
      }
    }
  } else {
    _selectedFiles.removeIf([&](const ShareFile& selected) { return identityOf(selected) == identity; });
  }
  // The path leaves the preparing set either way, so attachingItems can become false again.
  _preparingPaths.remove(entry.path);
  _notify();
  co_return measured;
}

QCoro::Task<void> KestrovaneController::_chooseEntries(bool folder, QString failureText) {
  // A pick started while attaching is ignored.
  if (attachingItems()) {
    co_return;
  }
  QPointer self(this);
  dismissAllCompletedOutgoingTransfers();
  // Keeps attachingItems true while the picker is open; it is decremented at the end unless the
  // controller has gone away.
  ++_attachOperations;
  _notify();
  bool attached = false;
  try {
    QList<ShareFile> picked;
    if (folder) {
      picked = co_await _platform->pickFolder();
    } else {
      picked = co_await _platform->pickFiles();
    }
    if (!_alive(self)) {
      co_return;
    }
    // An empty pick has nothing to measure and counts as attached.
    attached = co_await _attachSelectedFiles(picked);
  } catch (...) {
    logging::passedOver(lcController, "attaching picked items");
  }
  if (!_alive(self)) {
    co_return;
  }
  if (attached) {
    _errorMessage.reset();
  } else {
    // A pick that threw, or any file that could not be measured, shows failureText.
    _errorMessage = failureText;
  }
  --_attachOperations;
  _notify();
}

QCoro::Task<void> KestrovaneController::chooseFiles() {
  co_await _chooseEntries(false, QStringLiteral("The selected files could not be opened."));
}

QCoro::Task<void> KestrovaneController::chooseFolder() {
  co_await _chooseEntries(true, QStringLiteral("The selected folder could not be opened."));
}

QCoro::Task<void> KestrovaneController::chooseClipboard() {
  dismissAllCompletedOutgoingTransfers();
  try {
    const std::optional<QString> text = _platform->readClipboardText();
    // Whitespace-only text counts as no text; only the trimmed text is attached.
    const QString trimmed = text.value_or(QString()).trimmed();
    if (trimmed.isEmpty()) {
      _errorMessage = QStringLiteral("The clipboard does not contain text.");
    } else if (trimmed.toUtf8().size() > transfer_protocol::kMaxTextEntryBytes) {
      // A text goes in one frame; a longer one would fail every attempt.
      _errorMessage = QStringLiteral("The clipboard text is too long to send.");
    } else {
      // Identity includes the text, so a text equal to one already selected is not added twice.
      _addSelectedFiles({ShareFile::fromText(trimmed)});
      _errorMessage.reset();
    }
  } catch (...) {
    logging::passedOver(lcController, "reading the clipboard");
    _errorMessage = QStringLiteral("Clipboard text could not be read.");
  }
  _notify();
  co_return;
}

QCoro::Task<void> KestrovaneController::attachCapturedPhoto(QString path) {
  QPointer self(this);
  dismissAllCompletedOutgoingTransfers();
  // The name comes from _now rather than from the captured file.
  const QString name = selection_rules::capturedPhotoName(_now().toDateTime());
  bool attached = false;
  try {
    const ShareFile staged = co_await _platform->stageCapturedPhoto(path, name);
    if (!_alive(self)) {
      co_return;
    }
    _addSelectedFiles({staged});
    attached = true;
  } catch (...) {
    logging::passedOver(lcController, "attaching a captured photo");
  }
  if (!_alive(self)) {
    co_return;
  }
  if (attached) {
    _errorMessage.reset();
  } else {
    // On failure the captured file at `path` is deleted.
    QFile::remove(path);
    _errorMessage = QStringLiteral("The captured photo could not be attached.");
  }
  _notify();
}

// Removes every entry with the same identity; release is requested only when something was removed
// and the entry has a path, so texts release nothing.
void KestrovaneController::removeSelectedFile(const ShareFile& file) {
  const auto identity = identityOf(file);
  const qsizetype removed =
      _selectedFiles.removeIf([&](const ShareFile& selected) { return identityOf(selected) == identity; });
  if (removed > 0 && !file.path.isEmpty()) {
    startLogged(_platform->releasePickedFiles({file}), QStringLiteral("Kestrovane could not release a file: "));
  }
  _notify();
}

void KestrovaneController::selectPeer(const NearbyPeer& peer) {
  _selectedPeers = {peer};
  _notify();
}

void KestrovaneController::togglePeerSelection(const NearbyPeer& peer) {
  // Toggled by peer id: a selected peer is removed, otherwise appended; the first one goes through
  // selectPeer, which notifies itself, hence the return.
  if (_selectedPeers.removeIf([&](const NearbyPeer& selected) { return selected.id == peer.id; }) == 0) {
    if (_selectedPeers.isEmpty()) {
      selectPeer(peer);
      return;
    }
    _selectedPeers.append(peer);
  }
  _notify();
}

QCoro::Task<std::optional<QByteArray>> KestrovaneController::selectedFilePreview(ShareFile file) {
  // Folders, texts and entries without a path get no thumbnail and are never queued.
  if (file.kind != ShareEntryKind::file || file.path.isEmpty()) {
    co_return std::nullopt;
  }
  Completion<std::optional<QByteArray>> completer;
  // Requests are served in order, at most 2 loading at once; the rest wait until a finished load
  // drains the queue again.
  _previewRequests.push_back({completer, file});
  _drainSelectedFilePreviewQueue();
  const std::optional<std::optional<QByteArray>> preview = co_await completer.wait();
  // An outer nullopt from the wait is treated as no preview.
  co_return preview.value_or(std::nullopt);
}

void KestrovaneController::_drainSelectedFilePreviewQueue() {
  while (_activePreviewLoads < selection_rules::maximumThumbnailLoads && !_previewRequests.empty()) {
    PreviewRequest request = std::move(_previewRequests.front());
    _previewRequests.pop_front();
    ++_activePreviewLoads;
    startLogged(_loadSelectedFilePreview(request.completer, request.file),
                QStringLiteral("Kestrovane thumbnail failed: "));
  }
}

QCoro::Task<void> KestrovaneController::_loadSelectedFilePreview(Completion<std::optional<QByteArray>> completer,
                                                                 ShareFile file) {
  QPointer self(this);
  try {
    const std::optional<QByteArray> preview =
        co_await _platform->filePreview(file.path, selection_rules::thumbnailDimension);
    // The completer is completed on success and on failure, so the waiting selectedFilePreview
    // resumes either way.
    completer.complete(preview);
  } catch (...) {
    logging::passedOver(lcController, "loading a thumbnail");
    completer.complete(std::nullopt);
  }
  // The slot is given back and the next request started only while the controller object still
  // exists.
  if (!self) {
    co_return;
  }
  --_activePreviewLoads;
  _drainSelectedFilePreviewQueue();
}

void KestrovaneController::_handleDroppedFiles(const QList<ShareFile>& files) {
  // A drop ends the drag state before its files attach.
  _isDragActive = false;
  startLogged(_attachDroppedFiles(files), QStringLiteral("Kestrovane attaching dropped files failed: "));
}

// Unlike a pick, a drop is accepted even while another attach runs and does not dismiss finished
// transfers.
QCoro::Task<void> KestrovaneController::_attachDroppedFiles(QList<ShareFile> files) {
  QPointer self(this);
  ++_attachOperations;
  _notify();
  bool attached = false;
  try {
    attached = co_await _attachSelectedFiles(files);
  } catch (...) {
    logging::passedOver(lcController, "attaching dropped items");
  }
  if (!_alive(self)) {
    co_return;
  }
  if (attached) {
    _errorMessage.reset();
  } else {
    _errorMessage = QStringLiteral("Some dropped files could not be opened.");
  }
  --_attachOperations;
  _notify();
}

void KestrovaneController::_handleDragActive(bool active) {
  // Notifies only on a change.
  if (active != _isDragActive) {
    _isDragActive = active;
    _notify();
  }
}

QCoro::Task<void> KestrovaneController::_handleAutomaticScreenshot(ShareFile file) {
  // Awaiting logFailure logs a failed release instead of throwing.
  co_await logFailure(_platform->releasePickedFiles({file}),
                      QStringLiteral("Kestrovane could not release a screenshot: "));
}

// Replaces the peer list and keeps only the recipients still discovered, taking their new values
// in the list's order; recipients {p1, p2} with the list [p2, p3] leave [p2]. The pump is started
// because a newly seen peer can make a queued entry runnable.
void KestrovaneController::_updatePeers(const QList<NearbyPeer>& list) {
  if (_disposed) {
    return;
  }
  QSet<QString> selectedIds;
  for (const NearbyPeer& peer : _selectedPeers) {
    selectedIds.insert(peer.id);
  }
  _peers = list;
  QList<NearbyPeer> recipients;
  for (const NearbyPeer& peer : list) {
    if (selectedIds.contains(peer.id)) {
      recipients.append(peer);
    }
  }
  _selectedPeers = recipients;
  _startQueuePump();
  _notify();
}
