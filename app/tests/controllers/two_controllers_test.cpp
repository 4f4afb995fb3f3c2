// Two real controllers in one process, each with a support folder of its
// own, the host's real dispatcher behind its channel and real services; their
// discoveries meet on one in-memory network. What one sends, the other is
// offered, accepts and records, and both see the same code.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "controllers/state_file_rules.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "services/transfer/incoming_transfer_session.h"
#include "services/transfer/resume_store.h"
#include "tests/support/await.h"
#include "tests/support/fake_discovery_network.h"
#include "tests/support/sanitizer.h"
#include "tests/support/transfer_host.h"
#include "tests/support/transfer_peer.h"

namespace {

using test_support::await;
using test_support::TransferHost;

void addEntries(const QFileInfo& info, const std::optional<QString>& relativePath, embedding::ValueList& entries) {
  embedding::ValueMap entry{
      {"path", embedding::Value(info.absoluteFilePath().toStdString())},
      {"name", embedding::Value(info.fileName().toStdString())},
      {"size", embedding::Value(static_cast<std::int64_t>(relativePath && info.isFile() ? info.size() : 0))}};
  if (relativePath) {
    entry.emplace("relativePath", embedding::Value(relativePath->toStdString()));
  }
  if (info.isDir()) {
    entry.emplace("kind", embedding::Value("directory"));
    entries.push_back(std::move(entry));
    const QString base = relativePath.value_or(info.fileName());
    for (const QFileInfo& child :
         QDir(info.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
      addEntries(child, base + QLatin1Char('/') + child.fileName(), entries);
    }
    return;
  }
  entries.push_back(std::move(entry));
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  return embedding::testing::runUntil(condition, limit);
}

// One device: its folder, its host and, while it runs, its controller. A
// restart makes both again on the same folder, as starting the program again.
class Device {
 public:
  Device(const QString& name, const QString& address, discovery_testing::FakeDiscoveryNetwork& network)
      : _name(name), _network(network), _lanHost(network.addHost(address)) {
    QDir().mkpath(_folder.filePath(QStringLiteral("assets/images")));
    QFile logo(_folder.filePath(QStringLiteral("assets/images/kestrovane_logo.png")));
    logo.open(QIODevice::WriteOnly);
    logo.write("logo");
    // Each receives into a folder of its own; the hosts share one Downloads.
    QDir().mkpath(supportFolder());
    QFile settings(supportFolder() + QStringLiteral("/settings.json"));
    settings.open(QIODevice::WriteOnly);
    settings.write(QStringLiteral(R"({"deviceName": "%1", "receiveFolderName": "%1 inbox"})").arg(name).toUtf8());
  }
  ~Device() { stop(); }

  void start(std::chrono::milliseconds firstRetry = std::chrono::milliseconds(10)) {
    host = std::make_unique<TransferHost>(_folder.path());
    host->useOwnSupportFolder(supportFolder());
    ControllerEnvironment environment;
    environment.messenger = host.get();
    environment.assetsPath = _folder.filePath(QStringLiteral("assets"));
    environment.discoveryPlatform = _network.platformFor(_lanHost);
    environment.transferTimings.retryDelays = {firstRetry, firstRetry * 2};
    controller = std::make_unique<KestrovaneController>(std::move(environment));
    await(controller->initialise());
    ASSERT_FALSE(controller->errorMessage()) << _name.toStdString();
  }

  // The program quits: the view goes, and the host with it.
  void stop() {
    if (controller) {
      controller->dispose();
      controller.reset();
      embedding::testing::runFor(std::chrono::milliseconds(50));
    }
    host.reset();
  }

  QString supportFolder() const { return _folder.filePath(QStringLiteral("support")); }
  QString file(const QString& name) const { return _folder.filePath(name); }
  QString receiveFolder() const { return host->receiveFolder(); }

  std::optional<NearbyPeer> discovered(const QString& name) const {
    for (const NearbyPeer& peer : controller->peers()) {
      if (peer.name == name) return peer;
    }
    return std::nullopt;
  }

  const TransferRecord* record(const QString& id) const {
    for (const TransferRecord& r : controller->history()) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }

  bool ended(const QString& id) const {
    const TransferRecord* r = record(id);
    return r && r->state != TransferState::waiting && r->state != TransferState::transferring;
  }

  // The host hands the paths over as it does a drop: plain files without
  // their size (the controller measures them), a folder walked with every
  // item's size and a relative path that begins with the folder's name.
  void drop(const QStringList& paths) {
    embedding::ValueList entries;
    for (const QString& path : paths) {
      addEntries(QFileInfo(path), std::nullopt, entries);
    }
    const qsizetype before = controller->selectedFiles().size();
    host->sendEvent(platform_channel::kFilesDropped, entries);
    ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() > before && !controller->attachingItems(); }));
  }

  // Sends the selection to the device discovered under `name`; the id of the
  // new transfer.
  QString sendTo(const QString& name) {
    EXPECT_TRUE(waitFor([&] { return discovered(name).has_value(); })) << name.toStdString();
    controller->selectPeer(*discovered(name));
    EXPECT_TRUE(controller->canSend());
    await(controller->sendSelectedFiles());
    EXPECT_TRUE(controller->selectedFiles().isEmpty());
    return controller->outgoingQueue().last().id;
  }

  std::unique_ptr<TransferHost> host;
  std::unique_ptr<KestrovaneController> controller;

 private:
  QString _name;
  QTemporaryDir _folder;
  discovery_testing::FakeDiscoveryNetwork& _network;
  discovery_testing::FakeHost& _lanHost;
};

class TwoControllers : public ::testing::Test {
 protected:
  void SetUp() override {
    ada.start();
    bo.start();
  }

  // Waits for the offer of `id` on `to`, checks what it shows and accepts it.
  void acceptOn(Device& to, const QString& id) {
    ASSERT_TRUE(waitFor([&] { return to.controller->pendingIncoming() != nullptr; }));
    EXPECT_EQ(to.controller->pendingIncoming()->transferId(), id);
    await(to.controller->acceptIncoming());
    EXPECT_FALSE(to.controller->pendingIncoming());
  }

  // Both ends finished `id` as complete with one code; the receiver recorded
  // `items` received items and lists the transfer for the received preview.
  void expectCompleted(Device& from, Device& to, const QString& id, qsizetype items) {
    ASSERT_TRUE(waitFor([&] { return from.ended(id) && to.ended(id); }));
    const TransferRecord* sent = from.record(id);
    const TransferRecord* received = to.record(id);
    EXPECT_EQ(sent->state, TransferState::complete);
    EXPECT_EQ(received->state, TransferState::complete);
    EXPECT_EQ(sent->direction, TransferDirection::sent);
    EXPECT_EQ(received->direction, TransferDirection::received);
    ASSERT_TRUE(sent->verificationCode);
    EXPECT_EQ(sent->verificationCode, received->verificationCode);
    EXPECT_EQ(received->receivedFiles.size(), items);
    EXPECT_EQ(received->transferredBytes, sent->totalBytes);
    EXPECT_FALSE(from.controller->queuedStatus(id)) << "a completed transfer leaves the queue";
    ASSERT_FALSE(from.controller->completedOutgoingTransfers().isEmpty());
    EXPECT_EQ(from.controller->completedOutgoingTransfers().first().id, id);
    ASSERT_TRUE(to.controller->completedIncomingTransfer());
    EXPECT_EQ(to.controller->completedIncomingTransfer()->id, id);
    EXPECT_TRUE(from.controller->activeTransfers().isEmpty());
    EXPECT_TRUE(to.controller->activeTransfers().isEmpty());
  }

  // Sends a.bin and b.bin from Ada to Bo and pauses the transfer while Bo
  // publishes a.bin, which is held until publishDelay is set back to 0.
  void pauseAfterTheFirstFile(QString& id) {
    bo.host->publishDelay = std::chrono::milliseconds(400);
    ada.drop({test_support::makeFile(ada.file("a.bin"), 100'000, 'a'),
              test_support::makeFile(ada.file("b.bin"), 100'000, 'b')});
    id = ada.sendTo(QStringLiteral("Bo"));
    acceptOn(bo, id);
    ASSERT_TRUE(waitFor([&] { return bo.host->publishesStarted() == 1; }));
    await(ada.controller->pauseTransfer(id));
    ASSERT_TRUE(waitFor([&] { return ada.controller->queuedStatus(id) == QueuedTransferStatus::paused; }));
  }

  discovery_testing::FakeDiscoveryNetwork network;
  Device ada{QStringLiteral("Ada"), QStringLiteral("127.0.0.1"), network};
  Device bo{QStringLiteral("Bo"), QStringLiteral("127.0.0.2"), network};
};

// Files, a folder and clipboard text, each way.
TEST_F(TwoControllers, FilesAFolderAndTextMoveBothWays) {
  struct Direction {
    Device& from;
    Device& to;
    QString toName;
  };
  const Direction directions[] = {{ada, bo, QStringLiteral("Bo")}, {bo, ada, QStringLiteral("Ada")}};
  int round = 0;
  for (const Direction& d : directions) {
    const QString tag = QStringLiteral("round%1").arg(++round);

    // Two files.
    const QString one = test_support::makeFile(d.from.file(tag + "-one.bin"), 150'000, 'x');
    const QString two = test_support::makeFile(d.from.file(tag + "-two.txt"), 1'000, 'y');
    d.from.drop({one, two});
    EXPECT_EQ(d.from.controller->selectedBytes(), 151'000);
    const QString files = d.from.sendTo(d.toName);
    EXPECT_EQ(d.from.controller->queuedStatus(files), QueuedTransferStatus::pending);
    acceptOn(d.to, files);
    expectCompleted(d.from, d.to, files, 2);
    EXPECT_EQ(test_support::readAll(d.to.receiveFolder() + "/" + tag + "-one.bin"), test_support::readAll(one));
    EXPECT_EQ(test_support::readAll(d.to.receiveFolder() + "/" + tag + "-two.txt"), test_support::readAll(two));

    // A folder with a file below a subfolder.
    const QString folder = d.from.file(tag + "-album");
    QDir().mkpath(folder + "/inner");
    test_support::makeFile(folder + "/cover.jpg", 40'000, 'c');
    test_support::makeFile(folder + "/inner/notes.txt", 500, 'n');
    d.from.drop({folder});
    const QString album = d.from.sendTo(d.toName);
    acceptOn(d.to, album);
    expectCompleted(d.from, d.to, album, 4);  // the folder, its subfolder and both files
    const QString arrived = d.to.receiveFolder() + "/" + tag + "-album";
    EXPECT_EQ(test_support::readAll(arrived + "/cover.jpg"), test_support::readAll(folder + "/cover.jpg"));
    EXPECT_EQ(test_support::readAll(arrived + "/inner/notes.txt"), test_support::readAll(folder + "/inner/notes.txt"));

    // Clipboard text, which lands on the receiver's clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("  hello from ") + tag + "  ");
    await(d.from.controller->chooseClipboard());
    ASSERT_EQ(d.from.controller->selectedFiles().size(), 1);
    const QString text = d.from.sendTo(d.toName);
    acceptOn(d.to, text);
    expectCompleted(d.from, d.to, text, 1);
    EXPECT_EQ(d.to.record(text)->receivedFiles.first().text, "hello from " + tag);
    EXPECT_EQ(d.to.host->clipboard().last(), "hello from " + tag);
  }
}

// A pause leaves the entry paused and the receiver waiting; the resume goes on
// where the transfer stopped and both end complete.
TEST_F(TwoControllers, PauseAndResume) {
  QString id;
  ASSERT_NO_FATAL_FAILURE(pauseAfterTheFirstFile(id));
  EXPECT_EQ(ada.record(id)->state, TransferState::waiting);
  EXPECT_EQ(ada.record(id)->error, "Transfer paused.");
  EXPECT_TRUE(ada.controller->activeTransfers().isEmpty());
  EXPECT_EQ(bo.record(id)->state, TransferState::transferring) << "the receiver waits for the resume";

  // The first file is in before the resume asks for what is missing.
  bo.host->publishDelay = std::chrono::milliseconds(0);
  ASSERT_TRUE(waitFor([&] { return bo.record(id)->receivedFiles.size() == 1; }));
  await(ada.controller->resumeQueuedTransfer(id));
  expectCompleted(ada, bo, id, 2);
  EXPECT_EQ(bo.host->publishesStarted(), 2) << "the first file was not sent again";
  EXPECT_EQ(test_support::readAll(bo.receiveFolder() + "/b.bin"), test_support::readAll(ada.file("b.bin")));
}

// Either end may cancel; both record the transfer as cancelled.
TEST_F(TwoControllers, CancelFromEitherSide) {
  struct Case {
    const char* name;
    bool bySender;
  };
  for (const Case c : {Case{"sender", true}, Case{"receiver", false}}) {
    bo.host->publishDelay = std::chrono::milliseconds(300);
    ada.drop({test_support::makeFile(ada.file(QStringLiteral("%1-a.bin").arg(c.name)), 50'000),
              test_support::makeFile(ada.file(QStringLiteral("%1-b.bin").arg(c.name)), 50'000)});
    const int publishes = bo.host->publishesStarted();
    const QString id = ada.sendTo(QStringLiteral("Bo"));
    acceptOn(bo, id);
    ASSERT_TRUE(waitFor([&] { return bo.host->publishesStarted() > publishes; })) << c.name;
    KestrovaneController& canceller = c.bySender ? *ada.controller : *bo.controller;
    await(canceller.cancelTransfer(id));
    ASSERT_TRUE(waitFor([&] { return ada.ended(id) && bo.ended(id); })) << c.name;
    for (Device* device : {&ada, &bo}) {
      EXPECT_EQ(device->record(id)->state, TransferState::cancelled)
          << c.name << (device == &ada ? " on the sender" : " on the receiver");
      EXPECT_EQ(device->record(id)->error, "Transfer cancelled.") << c.name;
      EXPECT_TRUE(device->controller->activeTransfers().isEmpty()) << c.name;
    }
    EXPECT_FALSE(ada.controller->queuedStatus(id)) << c.name;
    // Nothing will resume a cancelled transfer: its part files go.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(bo.supportFolder() + "/resume/" + id); })) << c.name;
    bo.host->publishDelay = std::chrono::milliseconds(0);
    embedding::testing::runFor(std::chrono::milliseconds(400));  // the held publish ends
  }
}

// The receiver cancels while it waits for a paused transfer's resume: the
// part files go, and the sender's resume is a fresh offer for the user.
TEST_F(TwoControllers, AReceiverCancelWhileWaitingForTheResumeEndsItForGood) {
  QString id;
  ASSERT_NO_FATAL_FAILURE(pauseAfterTheFirstFile(id));
  bo.host->publishDelay = std::chrono::milliseconds(0);
  ASSERT_TRUE(waitFor([&] { return bo.record(id)->receivedFiles.size() == 1; }));
  ASSERT_TRUE(QFileInfo::exists(bo.supportFolder() + "/resume/" + id));

  await(bo.controller->cancelTransfer(id));
  EXPECT_EQ(bo.record(id)->state, TransferState::cancelled);
  // A session that has not yet seen the pause removes it as it ends.
  ASSERT_TRUE(waitFor([&] { return !QFileInfo::exists(bo.supportFolder() + "/resume/" + id); }));
  await(ada.controller->resumeQueuedTransfer(id));
  ASSERT_TRUE(waitFor([&] { return bo.controller->pendingIncoming() != nullptr; }));
  EXPECT_FALSE(bo.controller->pendingIncoming()->details().isResume);
  EXPECT_EQ(bo.record(id)->state, TransferState::cancelled);
  bo.controller->declineIncoming();
  ASSERT_TRUE(waitFor([&] { return ada.ended(id); }));
}

// The sender quits mid-transfer; started again on the same folder it takes
// the entry from "queue.json" with its resume token, the receiver goes on
// with what it has, and the files end byte-identical.
TEST_F(TwoControllers, ASenderStartedAgainContinuesFromItsQueue) {
  bo.host->publishDelay = std::chrono::milliseconds(300);
  const QString first = test_support::makeFile(ada.file("first.bin"), 200'000, 'f');
  const QString second = test_support::makeFile(ada.file("second.bin"), 300'000, 's');
  ada.drop({first, second});
  const QString id = ada.sendTo(QStringLiteral("Bo"));
  acceptOn(bo, id);
  ASSERT_TRUE(waitFor([&] { return bo.host->publishesStarted() == 1; }));
  ASSERT_TRUE(waitFor([&] {
    const QList<QueuedTransfer> stored =
        state_files::readQueue(test_support::readAll(ada.supportFolder() + "/queue.json"));
    return stored.size() == 1 && stored.first().resumeToken.has_value();
  }));

  ada.stop();
  const QList<QueuedTransfer> stored =
      state_files::readQueue(test_support::readAll(ada.supportFolder() + "/queue.json"));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored.first().id, id);
  EXPECT_EQ(stored.first().status, QueuedTransferStatus::pending);
  bo.host->publishDelay = std::chrono::milliseconds(0);
  EXPECT_EQ(bo.record(id)->state, TransferState::transferring) << "the receiver was not told to cancel";
  ASSERT_TRUE(waitFor([&] { return bo.record(id)->receivedFiles.size() == 1; }));

  ada.start();
  ASSERT_TRUE(waitFor([&] { return ada.ended(id) && bo.ended(id); }));
  EXPECT_EQ(ada.record(id)->state, TransferState::complete);
  EXPECT_EQ(bo.record(id)->state, TransferState::complete);
  EXPECT_EQ(bo.record(id)->receivedFiles.size(), 2);
  EXPECT_EQ(bo.host->publishesStarted(), 2) << "the first file was not sent again";
  EXPECT_EQ(test_support::readAll(bo.receiveFolder() + "/first.bin"), test_support::readAll(first));
  EXPECT_EQ(test_support::readAll(bo.receiveFolder() + "/second.bin"), test_support::readAll(second));
  EXPECT_FALSE(bo.controller->pendingIncoming()) << "a resume is not asked for";
}

// The receiver quits mid-transfer; the sender's attempts fail; after the
// receiver is started again, the resumed transfer revives its history record
// with what was received before.
TEST_F(TwoControllers, AReceiverStartedAgainRevivesItsRecordOnTheResume) {
  bo.host->publishDelay = std::chrono::milliseconds(300);
  const QString first = test_support::makeFile(ada.file("first.bin"), 100'000, 'f');
  const QString second = test_support::makeFile(ada.file("second.bin"), 100'000, 's');
  ada.drop({first, second});
  const QString id = ada.sendTo(QStringLiteral("Bo"));
  acceptOn(bo, id);
  // The first file is published and written into the history.
  ASSERT_TRUE(waitFor([&] { return bo.record(id)->receivedFiles.size() == 1; }));
  const Timestamp startedAt = bo.record(id)->startedAt;
  ASSERT_TRUE(waitFor([&] {
    const QList<TransferRecord> saved =
        state_files::readHistory(test_support::readAll(bo.supportFolder() + "/history.json"));
    return !saved.isEmpty() && saved.first().receivedFiles.size() == 1;
  }));

  bo.stop();
  ASSERT_TRUE(waitFor([&] { return ada.ended(id); }));
  EXPECT_EQ(ada.record(id)->state, TransferState::failed);
  EXPECT_EQ(ada.controller->queuedStatus(id), QueuedTransferStatus::failed);

  bo.start();
  const TransferRecord* restored = bo.record(id);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->receivedFiles.size(), 1);
  // Discovery brings the new port; the resume uses it.
  const quint16 port = bo.controller->transferPort();
  ASSERT_TRUE(waitFor([&] {
    const auto peer = ada.discovered(QStringLiteral("Bo"));
    return peer && peer->port == port;
  }));
  await(ada.controller->resumeQueuedTransfer(id));
  ASSERT_TRUE(waitFor([&] { return !bo.controller->activeTransfers().isEmpty() || bo.ended(id); }));
  EXPECT_FALSE(bo.controller->pendingIncoming()) << "a resume is not asked for";
  ASSERT_TRUE(waitFor([&] { return ada.ended(id) && bo.ended(id); }));
  EXPECT_EQ(ada.record(id)->state, TransferState::complete);
  const TransferRecord* revived = bo.record(id);
  EXPECT_EQ(revived->state, TransferState::complete);
  EXPECT_EQ(revived->startedAt, startedAt);
  EXPECT_EQ(revived->receivedFiles.size(), 2);
  EXPECT_EQ(bo.controller->history().size(), 1) << "the record was revived, not added";
  EXPECT_EQ(test_support::readAll(bo.receiveFolder() + "/second.bin"), test_support::readAll(second));
}

// The paths below `root` of the files in it, relative to `root`'s parent.
QSet<QString> filesBelow(const QString& root) {
  QSet<QString> paths;
  const QDir parent = QFileInfo(root).dir();
  for (QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
    paths.insert(parent.relativeFilePath(it.next()));
  }
  return paths;
}

QSet<QString> receivedFilePaths(const TransferRecord& record) {
  QSet<QString> paths;
  for (const ReceivedFile& file : record.receivedFiles) {
    if (file.kind == ShareEntryKind::file) {
      paths.insert(file.relativePath.value_or(file.name));
    }
  }
  return paths;
}

// The receiver quits while a folder of 2,000 files comes in, just as one of
// them is being published. What it leaves names every published file in
// history.json and in the resume state alike; started again, it resumes, and
// in the end each file is there once and the record lists each item once.
TEST_F(TwoControllers, AReceiverStartedAgainDuringAFolderOfManyFilesGetsEachFileOnce) {
#ifdef KV_UNDER_ASAN
  constexpr int files = 400;  // the same paths; 2,000 take minutes under the sanitizers
#else
  constexpr int files = 2000;
#endif
  const QString folder = ada.file(QStringLiteral("many"));
  QDir().mkpath(folder);
  for (int i = 0; i < files; ++i) {
    test_support::makeFile(folder + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')), 32,
                           static_cast<char>('a' + i % 26));
  }
  ada.drop({folder});
  const QString id = ada.sendTo(QStringLiteral("Bo"));
  acceptOn(bo, id);
  ASSERT_TRUE(waitFor([&] { return bo.record(id)->receivedFiles.size() >= files / 5; }, std::chrono::seconds(120)));
  // Publishing is held a moment from here on, so the quit finds one under way.
  bo.host->publishDelay = std::chrono::milliseconds(10);
  const int publishes = bo.host->publishesStarted();
  ASSERT_TRUE(waitFor([&] { return bo.host->publishesStarted() > publishes; }));
  const QString received = bo.receiveFolder() + QStringLiteral("/many");
  bo.stop();
  // The program ends once its last writes have.
  embedding::testing::runFor(std::chrono::milliseconds(200));
  QThreadPool::globalInstance()->waitForDone();

  const QSet<QString> published = filesBelow(received);
  ASSERT_FALSE(published.isEmpty());
  ASSERT_LT(published.size(), files) << "the transfer ended before the quit";
  const QList<TransferRecord> saved =
      state_files::readHistory(test_support::readAll(bo.supportFolder() + QStringLiteral("/history.json")));
  ASSERT_FALSE(saved.isEmpty());
  EXPECT_EQ(receivedFilePaths(saved.first()), published) << "each published file is in history.json";
  const auto state = transfer_detail::ResumeState::fromJsonText(
      test_support::readAll(bo.supportFolder() + QStringLiteral("/resume/") + id + QStringLiteral("/state.json")));
  QSet<QString> completed(state.completedPaths.begin(), state.completedPaths.end());
  completed.remove(QStringLiteral("many"));
  EXPECT_EQ(completed, published) << "each published file is in the resume state, and only those";

  ASSERT_TRUE(waitFor([&] { return ada.ended(id); }));
  bo.start();
  const quint16 port = bo.controller->transferPort();
  ASSERT_TRUE(waitFor([&] {
    const auto peer = ada.discovered(QStringLiteral("Bo"));
    return peer && peer->port == port;
  }));
  await(ada.controller->resumeQueuedTransfer(id));
  ASSERT_TRUE(waitFor([&] { return ada.ended(id) && bo.ended(id); }, std::chrono::seconds(120)));
  EXPECT_EQ(ada.record(id)->state, TransferState::complete);
  ASSERT_EQ(bo.record(id)->state, TransferState::complete);
  QSet<QString> items;
  for (const ReceivedFile& file : bo.record(id)->receivedFiles) {
    items.insert(file.relativePath.value_or(file.name));
  }
  EXPECT_EQ(bo.record(id)->receivedFiles.size(), files + 1) << "the folder and each file, once";
  EXPECT_EQ(items.size(), files + 1);
  const QSet<QString> arrived = filesBelow(received);
  EXPECT_EQ(arrived.size(), files) << "nothing was received twice";
  EXPECT_EQ(arrived, receivedFilePaths(*bo.record(id)));
  EXPECT_EQ(test_support::readAll(received + QStringLiteral("/f%1.txt").arg(files - 1, 4, 10, QLatin1Char('0'))),
            test_support::readAll(folder + QStringLiteral("/f%1.txt").arg(files - 1, 4, 10, QLatin1Char('0'))));
}

}  // namespace
