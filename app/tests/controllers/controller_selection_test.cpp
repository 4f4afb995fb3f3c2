// The send selection on the real controller: size reads and thumbnails are
// limited in number, and sending waits for the last measurement.
#include <QDir>
#include <QFileInfo>

#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "shared/completion.h"
#include "shared/errors.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using test_support::await;

// Size reads that the test answers one by one.
struct HeldMeasurements {
  // One held size read: the path the controller asked about and the completion the test fills in
  // with that file's size.
  struct Read {
    QString path;
    Completion<qint64> size;
  };
  // Reads are kept in the order the measurer was called, so the test can answer the nth read by
  // index. Each Read lives on the heap, so the coroutine's pointer stays valid when the vector
  // grows.
  std::vector<std::shared_ptr<Read>> reads;
  // outstanding counts reads that have started but not yet been answered. mostOutstanding is its
  // high-water mark, which the test compares with the limit of eight.
  int outstanding = 0;
  int mostOutstanding = 0;

  // The returned measurer captures this, so the HeldMeasurements object has to stay alive for as
  // long as the controller may still call it.
  std::function<QCoro::Task<qint64>(QString)> measurer() {
    return [this](QString path) -> QCoro::Task<qint64> {
      auto read = std::make_shared<Read>();
      read->path = path;
      reads.push_back(read);
      // The count goes up before the read suspends, so a read still waiting for its answer is
      // counted. Eight reads started and none answered make both counters 8.
      mostOutstanding = std::max(mostOutstanding, ++outstanding);
      // Suspends until the test calls complete on this read's completion.
      const std::optional<qint64> size = co_await read->size.wait();
      --outstanding;
      // An empty result or a negative size, such as the -1 the test gives the fifth file, becomes
      // a FileSystemError carrying the path.
      if (!size || *size < 0) {
        throw FileSystemError(QStringLiteral("The file could not be read."), path);
      }
      co_return *size;
    };
  }
};

// Builds one entry of the host's pick answer. The name is the last path segment, so
// "/picked/f3.bin" gives "f3.bin". The size is 0, so the real size can only come from the
// measurer.
ValueMap pickedFile(const QString& path) {
  return ValueMap{{"path", Value(path.toStdString())},
                  {"name", Value(path.section(QLatin1Char('/'), -1).toStdString())},
                  {"size", Value(std::int64_t(0))}};
}

// The id is "r" followed by the version, so recipient(4) is "r4". Two calls with the same version
// give the same id, which the toggle test depends on.
NearbyPeer recipient(qint64 version) {
  NearbyPeer peer;
  peer.id = QStringLiteral("r%1").arg(version);
  peer.name = QStringLiteral("Recipient");
  peer.transferVersion = version;
  return peer;
}

class ControllerSelection : public ControllerFixture {};

// Twenty picked files: eight reads at most at a time, sending only after the
// last; a file that vanished before its read leaves the selection and the
// pick ends with its sentence.
TEST_F(ControllerSelection, SizeReadsRunEightAtATimeAndSendingWaitsForTheLast) {
  HeldMeasurements held;
  // The measurer is put into the environment before start builds the controller, so every size
  // read goes through held.
  make([&](ControllerEnvironment& environment) { environment.measureFile = held.measurer(); });
  start();
  ValueList picked;
  // Twenty files, f0 to f19: more than twice the limit of eight reads at a time.
  for (int i = 0; i < 20; ++i) picked.push_back(pickedFile(QStringLiteral("/picked/f%1.bin").arg(i)));
  // The host's answer to the pick is queued before chooseFiles asks for it.
  host.answerValue(kPickFiles, picked);
  controller->selectPeer(recipient(6));

  // The pick keeps running in the background and finishes only when every read has been answered.
  auto pick = controller->chooseFiles();
  ASSERT_TRUE(waitFor([&] { return held.reads.size() == 8; }));
  // Running the loop for another 30 ms while all eight reads are held shows that no ninth read
  // starts.
  embedding::testing::runFor(std::chrono::milliseconds(30));
  EXPECT_EQ(held.reads.size(), 8u);
  // All twenty files are in the selection and counted as attaching before any size is known.
  EXPECT_EQ(controller->selectedFiles().size(), 20);
  EXPECT_EQ(controller->attachingFileCount(), 20);
  EXPECT_TRUE(controller->isPreparingSelectedFile(controller->selectedFiles().first()));
  EXPECT_FALSE(controller->canSend());
  // Reads are answered in order. Each answer frees a slot, so the next waiting read can start.
  // waitFor makes sure read next exists before it is completed. canSend stays false even just
  // before the last answer. Index 4 gets -1; every other file gets 100 plus its index.
  for (std::size_t next = 0; next < 20; ++next) {
    ASSERT_TRUE(waitFor([&] { return held.reads.size() > next; }));
    EXPECT_FALSE(controller->canSend()) << next;
    // The fifth file vanished between the pick and its read.
    held.reads[next]->size.complete(next == 4 ? -1 : 100 + static_cast<qint64>(next));
  }
  await(std::move(pick));
  // The high-water mark is exactly eight: the limit was reached but never passed.
  EXPECT_EQ(held.mostOutstanding, 8);
  // 19 is the twenty picked files minus the fifth, whose read failed.
  EXPECT_EQ(controller->selectedFiles().size(), 19);
  // f0's read was answered with 100 + 0.
  EXPECT_EQ(controller->selectedFiles().first().size, 100);
  EXPECT_EQ(controller->attachingFileCount(), 0);
  EXPECT_EQ(controller->errorMessage(), "The selected files could not be opened.");
  // Sending becomes possible once nothing is attaching; the recipient was selected before the
  // pick.
  EXPECT_TRUE(controller->canSend());

  // A pick while nothing is attached any more clears the sentence.
  host.answerValue(kPickFiles, ValueList{});
  // An empty pick while nothing is attaching.
  await(controller->chooseFiles());
  EXPECT_FALSE(controller->errorMessage());
}

TEST_F(ControllerSelection, CanSendNeedsARecipientThatTakesEveryKindOfEntry) {
  start();
  // No files and no recipient yet.
  EXPECT_FALSE(controller->canSend());
  // A dropped entry without a "kind" counts as a plain file.
  host.sendEvent(kFilesDropped, ValueList{ValueMap{{"path", Value("/a/photo.jpg")},
                                                   {"name", Value("photo.jpg")},
                                                   {"size", Value(std::int64_t(5))},
                                                   {"relativePath", Value("photo.jpg")}}});
  // Drops are handled asynchronously, so the test waits for the selection to grow.
  ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == 1; }));
  EXPECT_FALSE(controller->canSend()) << "no recipient";
  controller->selectPeer(recipient(4));
  EXPECT_TRUE(controller->canSend()) << "plain files go to every version";
  // "kind": "directory" marks the entry as a folder.
  host.sendEvent(kFilesDropped, ValueList{ValueMap{{"path", Value("/a/album")},
                                                   {"name", Value("album")},
                                                   {"size", Value(std::int64_t(0))},
                                                   {"relativePath", Value("album")},
                                                   {"kind", Value("directory")}}});
  ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == 2; }));
  EXPECT_FALSE(controller->canSend()) << "a folder needs version 5";
  // Toggling r5 adds it next to r4, which still cannot take the folder.
  controller->togglePeerSelection(recipient(5));
  EXPECT_FALSE(controller->canSend()) << "every recipient must take it";
  // Toggling the same id again removes r4 and leaves only r5.
  controller->togglePeerSelection(recipient(4));
  ASSERT_EQ(controller->selectedPeers().size(), 1);
  EXPECT_TRUE(controller->canSend());
}

// A folder of more entries than a transfer can hold is refused with the
// reason when it is sent, and no record or queue entry is made; the
// selection stays for the user to make smaller. The limit itself passes.
TEST_F(ControllerSelection, MoreThanFiveThousandEntriesAreRefusedWithTheReason) {
  start();
  controller->selectPeer(recipient(6));
  // The folder entry itself counts as one item.
  ValueList folder{ValueMap{{"path", Value("/a/many")},
                            {"name", Value("many")},
                            {"size", Value(std::int64_t(0))},
                            {"relativePath", Value("many")},
                            {"kind", Value("directory")}}};
  // i runs from 1 to 4999, so the folder plus its files makes exactly 5000 items.
  for (int i = 1; i < 5'000; ++i) {
    const std::string name = std::to_string(i) + ".txt";
    folder.push_back(ValueMap{{"path", Value("/a/many/" + name)},
                              {"name", Value(name)},
                              {"size", Value(std::int64_t(1))},
                              {"relativePath", Value("many/" + name)}});
  }
  host.sendEvent(kFilesDropped, folder);
  ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == 5'000; }));
  // One more plain file makes 5001, one over the limit.
  host.sendEvent(kFilesDropped, ValueList{ValueMap{{"path", Value("/a/one more.txt")},
                                                   {"name", Value("one more.txt")},
                                                   {"size", Value(std::int64_t(1))}}});
  ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == 5'001; }));
  // The item limit is not part of canSend; it is checked only when the selection is sent.
  ASSERT_TRUE(controller->canSend());

  await(controller->sendSelectedFiles());
  EXPECT_EQ(controller->errorMessage(), QStringLiteral("A transfer can hold at most 5,000 items."));
  EXPECT_TRUE(controller->history().isEmpty());
  EXPECT_TRUE(controller->outgoingQueue().isEmpty());
  // The queue file is never written for a refused send.
  EXPECT_FALSE(QFileInfo::exists(supportPath("queue.json")));
  EXPECT_EQ(controller->selectedFiles().size(), 5'001);

  // Clearing the sentence first means the later check cannot pass on an old sentence.
  controller->clearError();
  // Removing the extra file brings the selection back to exactly 5000.
  controller->removeSelectedFile(controller->selectedFiles().last());
  await(controller->sendSelectedFiles());
  // One record and one queue entry cover the whole selection sent to its one recipient.
  EXPECT_EQ(controller->history().size(), 1);
  EXPECT_EQ(controller->outgoingQueue().size(), 1);
  EXPECT_NE(controller->errorMessage(), QStringLiteral("A transfer can hold at most 5,000 items."));
}

// Five thumbnails: two load at once, the others start as loads end, in the
// order they were asked for; a load that fails gives none.
TEST_F(ControllerSelection, ThumbnailsLoadTwoAtATimeInOrder) {
  start();
  // Each host request is stored as its location together with its open result. The test answers
  // them later, so the loads stay in flight until then.
  std::vector<std::pair<QString, std::unique_ptr<embedding::MethodResult>>> loads;
  // The requested size must be 160. Either integer width is accepted, because the value may arrive
  // as a 32-bit or a 64-bit integer.
  host.handle(kReceivedFilePreview, [&](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> r) {
    const auto* arguments = call.arguments.get<ValueMap>();
    const Value& dimension = arguments->at("maximumDimension");
    EXPECT_TRUE(dimension == Value(160) || dimension == Value(std::int64_t(160)));
    // Moving the result here keeps the host request unanswered until the test answers it.
    loads.emplace_back(controller_testing::textOf(&arguments->at("location")), std::move(r));
  });
  std::vector<QCoro::Task<std::optional<QByteArray>>> previews;
  // All five previews are asked for at once. The tasks are kept in previews so they keep running.
  for (int i = 0; i < 5; ++i) {
    ShareFile file;
    file.path = QStringLiteral("/p/%1.png").arg(i);
    file.name = QStringLiteral("%1.png").arg(i);
    previews.push_back(controller->selectedFilePreview(file));
  }
  ShareFile text = ShareFile::fromText(QStringLiteral("words"));
  // A text entry resolves without any host request, so loads counts only file previews.
  EXPECT_FALSE(await(controller->selectedFilePreview(text))) << "only files have thumbnails";

  ASSERT_TRUE(waitFor([&] { return loads.size() == 2; }));
  // With two loads held, waiting another 30 ms shows that no third load starts.
  embedding::testing::runFor(std::chrono::milliseconds(30));
  EXPECT_EQ(loads.size(), 2u);
  // A success with bytes frees a slot, and the third load starts.
  loads[0].second->success(Value(embedding::ByteList{1, 2}));
  ASSERT_TRUE(waitFor([&] { return loads.size() == 3; }));
  // An error gives the second preview no thumbnail.
  loads[1].second->error("preview_error", "No preview.");
  ASSERT_TRUE(waitFor([&] { return loads.size() == 4; }));
  // A success with an empty value also gives no thumbnail.
  loads[2].second->success(Value());
  ASSERT_TRUE(waitFor([&] { return loads.size() == 5; }));
  loads[3].second->success(Value(embedding::ByteList{3}));
  loads[4].second->success(Value(embedding::ByteList{4}));
  QStringList order;
  for (const auto& load : loads) order.append(load.first);
  // The host received the requests in the order they were made.
  EXPECT_EQ(order, QStringList({"/p/0.png", "/p/1.png", "/p/2.png", "/p/3.png", "/p/4.png"}));
  EXPECT_EQ(await(std::move(previews[0])), QByteArray("\x01\x02"));
  EXPECT_FALSE(await(std::move(previews[1])));
  EXPECT_FALSE(await(std::move(previews[2])));
  EXPECT_EQ(await(std::move(previews[4])), QByteArray("\x04"));
}

}  // namespace
