/*
 * Builds the history and queue records a section test starts from and writes them as the state
 * files the controller reads, then drives the window as a person would. It chooses a section in
 * the wide or narrow layout, opens and cancels a confirmation, and finds the shown section's
 * element or an item below it. Records take their start time from the fixture's clock, so a spec's
 * startedSecondsAgo counts back from the fixture's now. seed writes files that the controller
 * picks up when it starts, so it has to run before the rig is started.
 */
#include "tests/screens/support/section_setup.h"

#include <gtest/gtest.h>

#include <QQuickItem>

#include "controllers/queue_rules.h"
#include "controllers/state_file_rules.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/support/transfer_peer.h"

namespace screen_testing {

TransferRecord makeRecord(ScreenRig& rig, const RecordSpec& spec) {
  TransferRecord record;
  record.id = spec.id;
  record.peerName = spec.peerName;
  record.files = spec.files;
  record.totalBytes = spec.totalBytes;
  // Only a complete record counts all its bytes as transferred; every other state starts at zero,
  // e.g. a failed 2048-byte record shows 0 of 2048.
  record.transferredBytes = spec.state == TransferState::complete ? spec.totalBytes : 0;
  record.direction = spec.direction;
  record.state = spec.state;
  // startedAt is the fixture's now minus startedSecondsAgo seconds in microseconds, e.g. 90 gives
  // now less 90,000,000 µs.
  record.startedAt = Timestamp::fromMicrosecondsSinceEpoch(
      rig.fixture().now.microsecondsSinceEpoch() - spec.startedSecondsAgo * 1'000'000);
  record.error = spec.error;
  record.receivedFiles = spec.receivedFiles;
  return record;
}

QueuedTransfer queueEntry(const TransferRecord& record, QueuedTransferStatus status, const NearbyPeer& peer,
                          const QList<ShareFile>& entries) {
  // queue_rules builds the entry from the peer, the record's id and its start time; an empty
  // platform from that is filled with linux before the status is set.
  QueuedTransfer entry = queue_rules::queuedTransferTo(peer, record.id, entries, record.startedAt);
  if (entry.peerPlatform.isEmpty()) entry.peerPlatform = QStringLiteral("linux");
  entry.status = status;
  return entry;
}

ReceivedFile receivedFile(ScreenRig& rig, const QString& name, qint64 size) {
  ReceivedFile file;
  file.name = name;
  // The file is actually created with `size` bytes under the receive folder, so the item's
  // location points at something that exists on disk.
  file.location = test_support::makeFile(rig.fixture().receiveFolder() + QLatin1Char('/') + name, size);
  file.size = size;
  file.kind = ShareEntryKind::file;
  return file;
}

ReceivedFile receivedText(const QString& transferId, const QString& text) {
  ReceivedFile file;
  file.name = QStringLiteral("Clipboard text");
  // Received text has no file: its location is a clipboard URL keyed by the transfer id, and its
  // size is the UTF-8 byte count, so "héllo" gives 6, not 5.
  file.location = QStringLiteral("clipboard://") + transferId + QStringLiteral("/Clipboard%20text");
  file.size = text.toUtf8().size();
  file.kind = ShareEntryKind::text;
  file.text = text;
  return file;
}

void seed(ScreenRig& rig, const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue) {
  rig.fixture().writeSupportFile(state_files::historyFile, state_files::encodeHistory(history));
  rig.fixture().writeSupportFile(state_files::queueFile, state_files::encodeQueue(queue));
}

void showSection(ScreenRig& rig, const QString& section) {
  // A visible sidebar is what marks the wide layout. In the narrow one, settings and about use ids
  // that don't follow the qa-mobile-nav- pattern.
  const bool wide = rig.showing(QStringLiteral("desktop-sidebar"));
  if (wide) {
    rig.click(QStringLiteral("qa-sidebar-") + section);
  } else if (section == QLatin1String("settings")) {
    rig.click(QStringLiteral("qa-mobile-settings"));
  } else {
    rig.click(section == QLatin1String("about") ? QStringLiteral("mobile-nav-about") : QStringLiteral("qa-mobile-nav-") + section);
  }
  rig.waitForFrame();
}

void openAndCancelConfirmation(ScreenRig& rig, const QString& open, const QString& cancel, const QString& confirm,
                               const QString& title, const QString& message) {
  rig.click(open);
  rig.settle();
  // ASSERT only returns from this helper when the dialog did not show, skipping the checks that
  // depend on it; the calling test carries on.
  ASSERT_TRUE(rig.showing(cancel));
  EXPECT_TRUE(rig.findText(title));
  EXPECT_TRUE(rig.findText(message));
  rig.click(cancel);
  rig.settle();
  EXPECT_FALSE(rig.showing(confirm));
}

QQuickItem* shownSection(ScreenRig& rig) {
  // The main screen's section property names the current section, and its loader qa-section-<name>
  // holds the shown element in its item property; with no main screen the lookup uses an empty
  // name.
  QQuickItem* nearby = rig.mainScreen();
  const QString section = nearby ? nearby->property("section").toString() : QString();
  QQuickItem* loader = rig.find(QStringLiteral("qa-section-") + section);
  return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
}

// Depth first, pre-order: a child is checked before its own children and before its later
// siblings, so the first match in tree order wins.
QQuickItem* descendant(const QQuickItem* root, const char* property, const QVariant& value) {
  if (!root) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->property(property) == value) return child;
    if (QQuickItem* found = descendant(child, property, value)) return found;
  }
  return nullptr;
}

}  // namespace screen_testing
