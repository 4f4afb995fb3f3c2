// The sent-successfully cards, each shown for a while, and the completed
// incoming transfers that wait for the received preview.
#include "controllers/kestrovane_controller.h"

// Showing the same record again replaces its old card and its old timer, so each id has at most
// one card and one timer. Erasing the old unique_ptr destroys the old QTimer, so it cannot fire.
// The newest card goes first.
void KestrovaneController::_showCompletedOutgoingTransfer(const TransferRecord& record) {
  const QString id = record.id;
  _completionTimers.erase(id);
  _completedOutgoingTransfers.removeIf([&](const TransferRecord& card) { return card.id == id; });
  _completedOutgoingTransfers.prepend(record);
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  // The lambda captures only the id, so when it fires it removes whichever card currently has that
  // id.
  connect(timer.get(), &QTimer::timeout, this, [this, id] {
    // The timer forgets itself after this slot has returned.
    if (auto it = _completionTimers.find(id); it != _completionTimers.end()) {
      // The QTimer is released rather than destroyed here because its own timeout signal is
      // running this slot. The map entry is then erased without deleting the timer.
      it->second.release()->deleteLater();
      _completionTimers.erase(it);
    }
    // The card may already have been dismissed by hand. In that case nothing is removed and no
    // notification is sent.
    if (_completedOutgoingTransfers.removeIf([&](const TransferRecord& card) { return card.id == id; }) > 0) {
      _notify();
    }
  });
  timer->start(_environment.timings.completedCardLifetime);
  _completionTimers[id] = std::move(timer);
}

void KestrovaneController::dismissCompletedOutgoingTransfer(const QString& id) {
  // An unknown id returns without notifying. Otherwise the card's timer is dropped as well, so it
  // cannot fire for a card that is gone.
  if (_completedOutgoingTransfers.removeIf([&](const TransferRecord& card) { return card.id == id; }) == 0) {
    return;
  }
  _completionTimers.erase(id);
  _notify();
}

void KestrovaneController::dismissAllCompletedOutgoingTransfers() {
  if (_completedOutgoingTransfers.isEmpty()) {
    return;
  }
  // Clearing the map destroys every pending timer.
  _completionTimers.clear();
  _completedOutgoingTransfers.clear();
  _notify();
}

// Incoming cards get no timer. The card is not announced here; the caller must notify.
void KestrovaneController::_showCompletedIncomingTransfer(const TransferRecord& record) {
  _completedIncomingTransfers.removeIf([&](const TransferRecord& done) { return done.id == record.id; });
  _completedIncomingTransfers.prepend(record);
}

// The first entry is the most recent one, because new cards are prepended.
std::optional<TransferRecord> KestrovaneController::completedIncomingTransfer() const {
  if (_completedIncomingTransfers.isEmpty()) {
    return std::nullopt;
  }
  return _completedIncomingTransfers.first();
}

void KestrovaneController::dismissCompletedIncomingTransfers(const QStringList& ids) {
  if (ids.isEmpty()) {
    return;
  }
  // Every card whose id is listed is removed, and a notification is sent only when at least one
  // was removed.
  if (_completedIncomingTransfers.removeIf([&](const TransferRecord& done) { return ids.contains(done.id); }) > 0) {
    _notify();
  }
}
