// What the section tests share: history and queue files written before the
// controller starts, so a test begins with records in the states it needs;
// the way to a section; and the texts an element shows.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "models/queued_transfer.h"
#include "models/transfer_record.h"
#include "tests/screens/items/window_items.h"

class QQuickItem;

namespace screen_testing {

class ScreenRig;

struct RecordSpec {
  QString id;
  TransferDirection direction = TransferDirection::sent;
  TransferState state = TransferState::complete;
  QString peerName = QStringLiteral("Studio Mac");
  QStringList files = {QStringLiteral("report.pdf")};
  qint64 totalBytes = 2048;
  // From the fixture's clock.
  qint64 startedSecondsAgo = 0;
  QList<ReceivedFile> receivedFiles;
  std::optional<QString> error;
};

TransferRecord makeRecord(ScreenRig& rig, const RecordSpec& spec);
// A queue entry for a sent record, addressed to a peer on loopback.
QueuedTransfer queueEntry(const TransferRecord& record, QueuedTransferStatus status, const NearbyPeer& peer,
                          const QList<ShareFile>& entries);
// A received item of kind file in the fixture's receive folder (made there
// with `size` bytes), or a received text.
ReceivedFile receivedFile(ScreenRig& rig, const QString& name, qint64 size);
ReceivedFile receivedText(const QString& transferId, const QString& text);

// Writes history.json and queue.json into the support folder; call before start.
void seed(ScreenRig& rig, const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue = {});

// Chooses the section ("activity", ...) as a person would in either layout.
void showSection(ScreenRig& rig, const QString& section);
// The section element shown now.
QQuickItem* shownSection(ScreenRig& rig);
// A confirmation as a person first meets it: `open` shows it with its title
// and message, and Cancel (`cancel`) closes it again without its confirm
// button (`confirm`) showing.
void openAndCancelConfirmation(ScreenRig& rig, const QString& open, const QString& cancel, const QString& confirm,
                               const QString& title, const QString& message);
// The texts of the item and of its descendants that show, in tree order.
using window_items::textsIn;
// The first item in the visual tree below `root` whose `property` is `value`, or null.
QQuickItem* descendant(const QQuickItem* root, const char* property, const QVariant& value);

}  // namespace screen_testing
