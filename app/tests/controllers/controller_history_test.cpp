// Clearing the history and the received items on the real controller.
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/platform_channel.h"
#include "services/transfer/incoming_transfer_session.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"
#include "tests/support/transfer_peer.h"
#include "tests/support/ids.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using controller_testing::textOf;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using test_support::await;
using test_support::idsOf;
using test_support::TransferPeer;

// A sent record to "Peer" with one file, in the given state.
TransferRecord sentRecord(const QString& id, TransferState state) {
  TransferRecord record;
  record.id = id;
  record.peerName = QStringLiteral("Peer");
  record.files = {QStringLiteral("file")};
  record.direction = TransferDirection::sent;
  record.state = state;
  return record;
}

// A queue entry whose peer id is derived from the entry id; each path becomes a 1-byte ShareFile
// named after the path's last part.
QueuedTransfer queued(const QString& id, QueuedTransferStatus status, const QStringList& paths) {
  QueuedTransfer entry;
  entry.id = id;
  entry.peerId = QStringLiteral("peer-") + id;
  entry.peerName = QStringLiteral("Peer");
  entry.peerAddress = QStringLiteral("127.0.0.1");
  entry.peerPort = 1;
  entry.peerProtocolVersion = 6;
  entry.status = status;
  for (const QString& path : paths) {
    ShareFile file;
    file.path = path;
    file.name = QFileInfo(path).fileName();
    file.size = 1;
    entry.entries.append(file);
  }
  return entry;
}

// Serialises items as a JSON array of their toJson(), the form the state files are written in.
template <class T>
QByteArray stored(const QList<T>& items) {
  Json array = Json::array();
  for (const T& item : items) array.push_back(item.toJson());
  return QByteArray::fromStdString(array.dump());
}

class ControllerHistory : public ControllerFixture {};

// Clearing keeps what runs and what is paused, with their queue entries; a
// failed queued transfer goes from both lists, and of its picked files only
// those no remaining entry uses are released.
TEST_F(ControllerHistory, ClearingKeepsRunningAndPausedTransfersAndReleasesOnlyUnusedFiles) {
  // One record of each kind: complete and failed should go, waiting should stay.
  writeSupportFile("history.json", stored(QList<TransferRecord>{sentRecord("done", TransferState::complete),
                                                                sentRecord("failed", TransferState::failed),
                                                                sentRecord("paused", TransferState::waiting)}));
  // shared.bin is picked by both the failed and the paused entry, only-failed.bin only by the
  // failed one.
  writeSupportFile("queue.json",
                   stored(QList<QueuedTransfer>{
                       queued("failed", QueuedTransferStatus::failed, {"/f/shared.bin", "/f/only-failed.bin"}),
                       queued("paused", QueuedTransferStatus::paused, {"/f/shared.bin"})}));
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  // The held offer keeps the new transfer running while the history is cleared.
  receiver.answer = [](IncomingTransferSession&) {};  // held: the transfer runs
  receiver.listen();
  host.sendEvent(
      kFilesDropped,
      ValueList{ValueMap{{"path", Value(test_support::makeFile(folder.filePath("run.bin"), 10).toStdString())},
                         {"name", Value("run.bin")},
                         {"size", Value(std::int64_t(10))}}});
  ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == 1; }));
  NearbyPeer to = receiver.asNearbyPeer(6);
  controller->selectPeer(to);
  await(controller->sendSelectedFiles());
  // The new transfer's record is the first in the history.
  const QString running = controller->history().first().id;
  ASSERT_TRUE(waitFor([&] { return receiver.offers.size() == 1; }));
  // Dropping earlier calls makes the count below see only what clearing asked of the host.
  host.clearCalls();

  await(controller->clearTransferHistory());
  // The running and paused records stay; the queue keeps the paused entry ahead of the one added
  // by the send.
  EXPECT_EQ(idsOf(controller->history()), QStringList({running, "paused"}));
  EXPECT_EQ(idsOf(controller->outgoingQueue()), QStringList({"paused", running}));
  EXPECT_EQ(idsOf(state_files::readHistory(readSupportFile("history.json"))), QStringList({running, "paused"}));
  EXPECT_EQ(idsOf(state_files::readQueue(readSupportFile("queue.json"))), QStringList({"paused", running}));
  // The failed entry's files are released in one call; shared.bin stays picked, since the paused
  // entry still uses it.
  ASSERT_EQ(count(kReleasePickedFiles), 1);
  const auto* released = lastArguments(kReleasePickedFiles)->get<ValueMap>();
  const auto* paths = released->at("paths").get<ValueList>();
  ASSERT_EQ(paths->size(), 1u);
  EXPECT_EQ(textOf(&paths->front()), "/f/only-failed.bin");
  // Declining ends the running transfer before the test ends.
  receiver.offers.first()->decline();
}

// Clearing received items empties them (nothing on disk is touched) and the
// list for the received preview; with none it does nothing at all, and a
// restart does not bring cleared items back.
TEST_F(ControllerHistory, ClearedReceivedItemsStayCleared) {
  // Auto-accept lets the incoming transfer complete without calling acceptIncoming.
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  TransferPeer sender(QStringLiteral("Sender"));
  // The controller as the sender reaches it: the local host, its transfer port and public key, and
  // transfer version 6.
  NearbyPeer self;
  self.id = "controller";
  self.address = QHostAddress::LocalHost;
  self.port = controller->transferPort();
  self.publicKey = publicKey;
  self.transferVersion = 6;
  sender.sendTo(self, {test_support::fileEntry(test_support::makeFile(folder.filePath("in.txt"), 10))}, "in");
  ASSERT_TRUE(waitFor([&] { return controller->completedIncomingTransfer().has_value(); }));
  ASSERT_EQ(controller->history().first().receivedFiles.size(), 1);
  const QString location = controller->history().first().receivedFiles.first().location;

  // Counted from here, so only the clearing's notifications are seen.
  int notifications = 0;
  QObject::connect(controller.get(), &KestrovaneController::changed, [&] { ++notifications; });
  await(controller->clearReceivedItems());
  EXPECT_TRUE(controller->history().first().receivedFiles.isEmpty());
  EXPECT_TRUE(controller->history().first().receivedItemsCleared);
  EXPECT_FALSE(controller->completedIncomingTransfer());
  EXPECT_TRUE(QFileInfo::exists(location));
  const QList<TransferRecord> saved = state_files::readHistory(readSupportFile("history.json"));
  ASSERT_EQ(saved.size(), 1);
  EXPECT_TRUE(saved.first().receivedItemsCleared);
  EXPECT_EQ(notifications, 1);

  const QByteArray before = readSupportFile("history.json");
  // With the file gone, a second clear that wrote anything would make it exist again.
  QFile::remove(supportPath("history.json"));
  await(controller->clearReceivedItems());
  EXPECT_EQ(notifications, 1);
  EXPECT_FALSE(QFileInfo::exists(supportPath("history.json"))) << "nothing to clear writes nothing";
  // The saved history is put back for the restart.
  writeSupportFile("history.json", before);

  // After a restart the receive folder still holds the file by that name.
  controller->dispose();
  controller.reset();
  // The host would still locate in.txt, yet the record stays empty because it is marked as
  // cleared.
  host.answerValue(kLocateReceivedFiles, ValueList{ValueMap{{"name", Value("in.txt")},
                                                            {"location", Value(location.toStdString())},
                                                            {"size", Value(std::int64_t(10))}}});
  start();
  EXPECT_TRUE(controller->history().first().receivedFiles.isEmpty());
}

}  // namespace
