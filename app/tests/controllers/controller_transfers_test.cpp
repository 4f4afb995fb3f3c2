// Sending and receiving through the real controller: its queue, the engine's
// reports, offers, and the mends that keep transfers sound. The other ends
// are real transfer services (tests/support/transfer_peer.h).
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/platform_channel.h"
#include "embedding/testing/wait.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/volume_space.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/support/await.h"
#include "tests/support/host_log.h"
#include "tests/support/ids.h"
#include "tests/support/raw_peer.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace platform_channel;
using controller_testing::ControllerFixture;
using controller_testing::shortTransferTimings;
using controller_testing::textOf;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
using test_support::await;
using test_support::TransferPeer;

class ControllerTransfers : public ControllerFixture {
 public:
  // A file of its own in the test folder.
  QString makeFile(const QString& name, qint64 size) { return test_support::makeFile(folder.filePath(name), size); }

  // Drops the paths on the window, as the host reports them with their sizes.
  void drop(const QStringList& paths) {
    ValueList entries;
    for (const QString& path : paths) {
      entries.push_back(ValueMap{{"path", Value(path.toStdString())},
                                 {"name", Value(QFileInfo(path).fileName().toStdString())},
                                 {"size", Value(static_cast<std::int64_t>(QFileInfo(path).size()))}});
    }
    const qsizetype before = controller->selectedFiles().size();
    host.sendEvent(kFilesDropped, entries);
    ASSERT_TRUE(waitFor([&] { return controller->selectedFiles().size() == before + paths.size(); }));
  }

  NearbyPeer peerOf(const TransferPeer& peer, const QString& id) {
    NearbyPeer nearby = peer.asNearbyPeer(6);
    nearby.id = id;
    nearby.name = id;
    return nearby;
  }

  // Sends the dropped files to `recipients` and waits for the writes.
  void send(const QList<NearbyPeer>& recipients) {
    controller->selectPeer(recipients.first());
    for (qsizetype i = 1; i < recipients.size(); ++i) {
      controller->togglePeerSelection(recipients[i]);
    }
    await(controller->sendSelectedFiles());
  }

  const TransferRecord* record(const QString& id) {
    for (const TransferRecord& r : controller->history()) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }

  QString onlyQueuedId() {
    EXPECT_EQ(controller->outgoingQueue().size(), 1);
    return controller->outgoingQueue().isEmpty() ? QString() : controller->outgoingQueue().first().id;
  }

  bool finished(const QString& id) {
    const TransferRecord* r = record(id);
    return r && r->state != TransferState::waiting && r->state != TransferState::transferring;
  }
};

// Every way a sent transfer ends, as the engine reports it.
TEST_F(ControllerTransfers, FinishingASentTransferPerState) {
  start();
  const QString path = makeFile("a.bin", 300'000);
  struct Case {
    const char* name;
    std::function<void(TransferPeer&)> answer;
    TransferState state;
    std::optional<QString> error;
    std::optional<QueuedTransferStatus> queued;
    bool card;
  };
  const Case cases[] = {
      {"complete", nullptr, TransferState::complete, std::nullopt, std::nullopt, true},
      {"declined", [](TransferPeer& p) { p.answer = [](IncomingTransferSession& s) { s.decline(); }; },
       TransferState::cancelled, QStringLiteral("The recipient declined."), std::nullopt, false},
  };
  for (const Case& c : cases) {
    TransferPeer receiver(QStringLiteral("Receiver"));
    if (c.answer) c.answer(receiver);
    receiver.listen();
    host.clearCalls();
    drop({path});
    send({peerOf(receiver, c.name)});
    const QString id = controller->history().first().id;
    ASSERT_TRUE(waitFor([&] { return finished(id); })) << c.name;
    EXPECT_EQ(record(id)->state, c.state) << c.name;
    EXPECT_EQ(record(id)->error, c.error) << c.name;
    EXPECT_FALSE(controller->errorMessage()) << c.name;  // only failures become the error text
    EXPECT_EQ(controller->queuedStatus(id), c.queued) << c.name;
    EXPECT_EQ(!controller->completedOutgoingTransfers().isEmpty(), c.card) << c.name;
    EXPECT_TRUE(waitFor([&] { return count(kReleasePickedFiles) == 1; })) << c.name;
    EXPECT_TRUE(controller->activeTransfers().isEmpty());
    controller->dismissAllCompletedOutgoingTransfers();
  }
  EXPECT_EQ(record(controller->history().last().id)->transferredBytes, 300'000);

  // Nothing listens: the engine's three attempts fail, the entry stays failed.
  drop({path});
  NearbyPeer nowhere;
  nowhere.id = "nowhere";
  nowhere.name = "Nowhere";
  nowhere.address = QHostAddress::LocalHost;
  nowhere.port = 1;
  nowhere.transferVersion = 6;
  send({nowhere});
  const QString failed = controller->history().first().id;
  ASSERT_TRUE(waitFor([&] { return finished(failed); }));
  EXPECT_EQ(record(failed)->state, TransferState::failed);
  ASSERT_TRUE(record(failed)->error);
  EXPECT_EQ(controller->errorMessage(), record(failed)->error);
  EXPECT_EQ(controller->queuedStatus(failed), QueuedTransferStatus::failed);

  // The file went before the send: the engine's reason is what the user sees.
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  const QString gone = makeFile("gone.bin", 10);
  drop({gone});
  QFile::remove(gone);
  send({peerOf(receiver, "gone")});
  const QString unavailable = controller->history().first().id;
  ASSERT_TRUE(waitFor([&] { return finished(unavailable); }));
  EXPECT_EQ(record(unavailable)->state, TransferState::failed);
  EXPECT_EQ(record(unavailable)->error, "The selected file is unavailable.");
  EXPECT_EQ(controller->errorMessage(), "The selected file is unavailable.");
  EXPECT_TRUE(receiver.offers.isEmpty());
}

TEST_F(ControllerTransfers, ASentCardStaysForItsTimeAndGoesWithOneNotification) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  drop({makeFile("a.bin", 10)});
  send({peerOf(receiver, "r")});
  ASSERT_TRUE(waitFor([&] { return controller->completedOutgoingTransfers().size() == 1; }));
  int notifications = 0;
  QObject::connect(controller.get(), &KestrovaneController::changed, [&] { ++notifications; });
  ASSERT_TRUE(waitFor([&] { return controller->completedOutgoingTransfers().isEmpty(); }, std::chrono::seconds(2)));
  EXPECT_EQ(notifications, 1);
}

TEST_F(ControllerTransfers, PauseThenResumeGoesOnFromTheQueue) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  std::shared_ptr<IncomingTransferSession> held;
  receiver.answer = [](IncomingTransferSession&) {};  // answered later
  receiver.listen();
  drop({makeFile("a.bin", 100'000)});
  send({peerOf(receiver, "r")});
  const QString id = onlyQueuedId();
  ASSERT_TRUE(waitFor([&] { return receiver.offers.size() == 1; }));
  await(controller->pauseTransfer(id));
  ASSERT_TRUE(
      waitFor([&] { return record(id)->state == TransferState::waiting && controller->activeTransfers().isEmpty(); }));
  EXPECT_EQ(record(id)->error, "Transfer paused.");
  EXPECT_EQ(controller->queuedStatus(id), QueuedTransferStatus::paused);
  EXPECT_FALSE(controller->errorMessage());

  receiver.answer = nullptr;  // accepts from now on
  await(controller->resumeQueuedTransfer(id));
  ASSERT_TRUE(waitFor([&] { return finished(id); }));
  EXPECT_EQ(record(id)->state, TransferState::complete);
  EXPECT_FALSE(record(id)->error);
  EXPECT_FALSE(controller->queuedStatus(id));
}

// Four recipients at once: three run, the fourth starts when one ends; two
// transfers to one peer run one after the other.
TEST_F(ControllerTransfers, ThePumpRunsThreeAtOnceAndOnePerPeer) {
  start();
  std::vector<std::unique_ptr<TransferPeer>> receivers;
  QList<NearbyPeer> recipients;
  for (int i = 0; i < 4; ++i) {
    receivers.push_back(std::make_unique<TransferPeer>(QStringLiteral("R%1").arg(i)));
    receivers.back()->answer = [](IncomingTransferSession&) {};  // held
    receivers.back()->listen();
    recipients.append(peerOf(*receivers.back(), QStringLiteral("r%1").arg(i)));
  }
  drop({makeFile("a.bin", 10)});
  send(recipients);
  const auto offered = [&] {
    int n = 0;
    for (const auto& r : receivers) n += static_cast<int>(r->offers.size());
    return n;
  };
  ASSERT_TRUE(waitFor([&] { return offered() == 3; }));
  embedding::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(offered(), 3);
  EXPECT_EQ(controller->activeTransfers().size(), 3);
  for (const auto& r : receivers) {
    if (!r->offers.isEmpty()) {
      r->offers.first()->decline();
      break;
    }
  }
  ASSERT_TRUE(waitFor([&] { return offered() == 4; }));
  for (const auto& r : receivers) {
    for (const auto& offer : r->offers) offer->accept();
    r->answer = nullptr;
  }

  // Two to the same peer.
  TransferPeer one(QStringLiteral("One"));
  one.answer = [](IncomingTransferSession&) {};
  one.listen();
  drop({makeFile("b.bin", 10)});
  send({peerOf(one, "one")});
  drop({makeFile("c.bin", 10)});
  send({peerOf(one, "one")});
  ASSERT_TRUE(waitFor([&] { return one.offers.size() == 1; }));
  embedding::testing::runFor(std::chrono::milliseconds(100));
  EXPECT_EQ(one.offers.size(), 1);
  one.offers.first()->accept();
  ASSERT_TRUE(waitFor([&] { return one.offers.size() == 2; }));
  one.offers.last()->accept();
}

// `publicKey` in base64; a device's announce carries the key it answers offers with.
Json announce(const QString& id, const QString& name, quint16 port, const QByteArray& publicKey = "AAAA") {
  return Json{{"service", "kestrovane"},
              {"version", 1},
              {"type", "announce"},
              {"id", id.toStdString()},
              {"name", name.toStdString()},
              {"platform", "linux"},
              {"port", port},
              {"publicKey", publicKey.toStdString()},
              {"leaseMs", 60000},
              {"transferVersion", 6},
              {"capabilities", Json::array()}};
}

// The stored address is used only when nothing at all is discovered.
TEST_F(ControllerTransfers, TheStoredAddressIsUsedOnlyWhenNothingIsDiscovered) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.answer = [](IncomingTransferSession&) {};
  receiver.listen();
  network.inject(announce("other", "Other", 9), "10.9.0.7");
  ASSERT_TRUE(waitFor([&] { return controller->peers().size() == 1; }));
  drop({makeFile("a.bin", 10)});
  send({peerOf(receiver, "r")});
  embedding::testing::runFor(std::chrono::milliseconds(150));
  EXPECT_TRUE(receiver.offers.isEmpty());  // its recipient is not among the discovered
  EXPECT_TRUE(controller->activeTransfers().isEmpty());

  network.inject(Json{{"service", "kestrovane"}, {"version", 1}, {"type", "depart"}, {"id", "other"}}, "10.9.0.7");
  ASSERT_TRUE(waitFor([&] { return controller->peers().isEmpty(); }));
  ASSERT_TRUE(waitFor([&] { return receiver.offers.size() == 1; }));  // the pump runs on the update
}

// A pending transfer to `to` as a restart finds it in the state files.
void storePendingTransfer(ControllerFixture& fixture, const QString& id, const NearbyPeer& to, const QString& file) {
  const test_support::PendingSend pending = test_support::pendingSend(to, id, file, fixture.now);
  fixture.writeSupportFile("history.json", state_files::encodeHistory({pending.record}));
  fixture.writeSupportFile("queue.json", state_files::encodeQueue({pending.queued}));
}

// A port on this machine that nobody listens on.
quint16 closedPort() {
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  return server.serverPort();
}

// After a start-up that heard nobody yet, the queue gives its peers one
// discovery heartbeat before it tries their stored addresses: a receiver
// that restarted is heard at its new port, and one never heard gets the
// stored address once the heartbeat has passed.
TEST_F(ControllerTransfers, AfterAStartUpTheQueueWaitsOneHeartbeatForItsPeers) {
  struct Case {
    const char* name;
    bool announced;  // the receiver is heard, at the port it listens on now
  };
  for (const Case& c : {Case{"heard at a new port", true}, Case{"never heard", false}}) {
    SCOPED_TRACE(c.name);
    TransferPeer receiver(QStringLiteral("Receiver"));
    receiver.listen();
    NearbyPeer stored = peerOf(receiver, "r");
    if (c.announced) {
      stored.port = closedPort();
    }
    storePendingTransfer(*this, QStringLiteral("queued"), stored, makeFile("a.bin", 10));
    make([](ControllerEnvironment& environment) {
      environment.discoveryTimings.heartbeatPeriod = std::chrono::milliseconds(1'500);
    });
    start();
    embedding::testing::runFor(std::chrono::milliseconds(300));
    EXPECT_TRUE(controller->activeTransfers().isEmpty());
    EXPECT_TRUE(receiver.offers.isEmpty());
    if (c.announced) {
      network.inject(announce("r", "Receiver", receiver.service->port(), stored.publicKey.toBase64()), "127.0.0.1");
    }
    ASSERT_TRUE(waitFor([&] { return finished("queued"); }));
    EXPECT_EQ(record("queued")->state, TransferState::complete);
    EXPECT_EQ(receiver.offers.size(), 1);
    controller->dispose();
    controller.reset();
  }
}

// A cancel while the sender is still connecting is honoured: nothing is offered.
TEST_F(ControllerTransfers, ACancelDuringTheConnectSendsNothing) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  drop({makeFile("a.bin", 10)});
  send({peerOf(receiver, "r")});
  const QString id = onlyQueuedId();
  ASSERT_EQ(controller->activeTransfers().size(), 1);  // started, its connect not yet done
  await(controller->cancelTransfer(id));
  EXPECT_EQ(record(id)->state, TransferState::cancelled);
  EXPECT_EQ(record(id)->error, "Transfer cancelled.");
  embedding::testing::runFor(std::chrono::milliseconds(200));
  EXPECT_TRUE(receiver.offers.isEmpty());
  EXPECT_TRUE(receiver.received.isEmpty());
}

// A send that waits in the queue for a device that has gone (queued while
// others are discovered, paused, or failed) is cancelled from its history
// row: it leaves the queue and queue.json, its record ends cancelled, its
// file is released, and neither a restart nor the device's return sends it.
TEST_F(ControllerTransfers, AWaitingSendIsCancelledForGood) {
  struct Case {
    const char* name;
    QueuedTransferStatus status;
    TransferState state;
  };
  const auto slowHeartbeat = [](ControllerEnvironment& environment) {
    environment.discoveryTimings.heartbeatPeriod = std::chrono::minutes(1);  // nothing goes to a stored address
  };
  for (const Case& c : {Case{"queued", QueuedTransferStatus::pending, TransferState::waiting},
                        Case{"paused", QueuedTransferStatus::paused, TransferState::waiting},
                        Case{"failed", QueuedTransferStatus::failed, TransferState::failed}}) {
    SCOPED_TRACE(c.name);
    TransferPeer receiver(QStringLiteral("Receiver"));
    receiver.listen();
    test_support::PendingSend pending =
        test_support::pendingSend(peerOf(receiver, "r"), QStringLiteral("waiting"), makeFile("a.bin", 10), now);
    writeSupportFile("history.json", state_files::encodeHistory({pending.record.copyWith({.state = c.state})}));
    writeSupportFile("queue.json", state_files::encodeQueue({pending.queued.copyWith({.status = c.status})}));
    make(slowHeartbeat);
    start();
    network.inject(announce("other", "Other", 9), "10.9.0.7");
    ASSERT_TRUE(waitFor([&] { return controller->peers().size() == 1; }));
    ASSERT_TRUE(controller->activeTransfers().isEmpty());

    await(controller->cancelTransfer(QStringLiteral("waiting")));
    EXPECT_EQ(record("waiting")->state, TransferState::cancelled);
    EXPECT_EQ(record("waiting")->error, QStringLiteral("Transfer cancelled."));
    EXPECT_FALSE(controller->queuedStatus(QStringLiteral("waiting")));
    EXPECT_TRUE(state_files::readQueue(readSupportFile("queue.json")).isEmpty());
    EXPECT_EQ(state_files::readHistory(readSupportFile("history.json")).value(0).state, TransferState::cancelled);
    EXPECT_TRUE(waitFor([&] { return count(kReleasePickedFiles) == 1; }));

    controller->dispose();
    controller.reset();
    make(slowHeartbeat);
    start();
    EXPECT_TRUE(controller->outgoingQueue().isEmpty());
    EXPECT_EQ(record("waiting")->state, TransferState::cancelled);
    network.inject(announce("r", "Receiver", receiver.service->port(), pending.queued.peerPublicKey.toBase64()),
                   "127.0.0.1");
    ASSERT_TRUE(waitFor([&] { return !controller->peers().isEmpty() && controller->peers().last().id == "r"; }));
    embedding::testing::runFor(std::chrono::milliseconds(200));
    EXPECT_TRUE(receiver.offers.isEmpty());
    controller->dispose();
    controller.reset();
    host.clearCalls();
  }
}

// Quitting is not cancelling: the teardown leaves the entry pending on disk.
TEST_F(ControllerTransfers, DisposeMidTransferKeepsTheQueueEntryPending) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.answer = [](IncomingTransferSession&) {};
  receiver.listen();
  drop({makeFile("a.bin", 10)});
  send({peerOf(receiver, "r")});
  const QString id = onlyQueuedId();
  ASSERT_TRUE(waitFor([&] { return receiver.offers.size() == 1; }));
  controller->dispose();
  embedding::testing::runFor(std::chrono::milliseconds(200));
  const QList<QueuedTransfer> stored = state_files::readQueue(readSupportFile("queue.json"));
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].status, QueuedTransferStatus::pending);
  const QList<TransferRecord> history = state_files::readHistory(readSupportFile("history.json"));
  ASSERT_EQ(history.size(), 1);
  EXPECT_NE(history[0].state, TransferState::cancelled);
}

// A folder that cannot be written to while this lives: no write permission
// and, since root writes regardless, the immutable flag where the file
// system has it.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const QString& path) : _path(QFile::encodeName(path)) {
    ::chmod(_path.constData(), 0500);
    if (::geteuid() == 0) {
      _setImmutable(true);
    }
  }
  ~ReadOnlyFolder() {
    _setImmutable(false);
    ::chmod(_path.constData(), 0700);
  }
  // Whether a file can be made in it now.
  bool writable() const {
    const QByteArray probe = _path + "/.probe";
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
  }

 private:
  void _setImmutable(bool on) {
    const int fd = ::open(_path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    if (fd >= 0) ::close(fd);
  }

  QByteArray _path;
};

// A history write that fails after a transfer (a read-only support folder)
// is logged, and tried again with each change: quietly while it fails as
// before, and the history reaches its file once the folder can be written.
TEST_F(ControllerTransfers, AFailedHistoryWriteIsLoggedAndWrittenWithTheNextChange) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  QDir().mkpath(supportPath("resume"));  // the receive itself goes on
  test_support::HostLog log(QStringLiteral("kestrovane.controller.debug=true"));
  const auto failures = [] { return test_support::HostLog::lines().filter(state_files::historyWriteFailed).size(); };
  TransferPeer sender(QStringLiteral("Sender"));
  const QString path = makeFile("in.bin", 5'000);
  {
    ReadOnlyFolder readOnly(supportPath());
    if (readOnly.writable()) {
      GTEST_SKIP() << "the support folder could not be made read-only here";
    }
    sender.sendTo(asNearbyPeer(), {test_support::fileEntry(path)}, "in");
    ASSERT_TRUE(waitFor([&] { return finished("in"); }));
    EXPECT_EQ(record("in")->state, TransferState::complete);
    ASSERT_TRUE(waitFor([&] { return failures() > 0; })) << test_support::HostLog::lines().join('\n').toStdString();
    EXPECT_TRUE(test_support::HostLog::lines().filter(state_files::historyWriteFailed).first().contains(
        supportPath("history.json")));
    // A change that waits for its write: once it failed, so had every earlier one.
    EXPECT_ANY_THROW(await(controller->clearReceivedItems()));
    const qsizetype logged = failures();
    for (int change = 0; change < 3; ++change) {
      controller->clearError();
      waitFor([] { return false; }, std::chrono::milliseconds(50));
    }
    EXPECT_EQ(failures(), logged);  // the same failure is told once
    EXPECT_FALSE(QFileInfo::exists(supportPath("history.json")));
  }
  controller->clearError();  // the next change
  ASSERT_TRUE(waitFor([&] {
    if (!QFileInfo::exists(supportPath("history.json"))) return false;
    const QList<TransferRecord> stored = state_files::readHistory(readSupportFile("history.json"));
    return stored.size() == 1 && stored[0].id == "in" && stored[0].state == TransferState::complete;
  }));
}

// A failed write does not keep a new transfer from starting.
TEST_F(ControllerTransfers, ANewTransferStartsWhenItsWriteFailed) {
  start();
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  QDir().mkpath(supportPath("queue.json.new/blocked"));  // the queue cannot be replaced
  drop({makeFile("a.bin", 10)});
  controller->selectPeer(peerOf(receiver, "r"));
  EXPECT_ANY_THROW(await(controller->sendSelectedFiles()));
  ASSERT_TRUE(waitFor([&] { return receiver.received.size() == 1; }));
}

// An automatic screenshot from a trusted device is taken without asking; one
// that breaks any part of the rule is asked for like any other offer.
TEST_F(ControllerTransfers, OnlyATrustedScreenshotIsTakenWithoutAsking) {
  start();
  const QString shot = makeFile("Shot 1.PNG", 2'000'000);
  TransferPeer sender(QStringLiteral("Sender"));
  struct Case {
    const char* name;
    QString relativePath;
    QByteArray trustedKey;  // empty: the sender's own
    bool asked;
  };
  const Case cases[] = {
      {"trusted", "Screenshots/Shot 1.PNG", {}, false},
      {"another folder", "Pictures/Shot 1.PNG", {}, true},
      {"another key", "Screenshots/Shot 1.PNG", "not the sender's", true},
  };
  for (const Case& c : cases) {
    NearbyPeer trusted;
    trusted.id = "Sender-id";
    trusted.name = "Sender";
    trusted.publicKey = c.trustedKey.isEmpty() ? sender.host.publicKey() : c.trustedKey;
    await(controller->setAutomaticScreenshotSource(trusted));
    host.clearCalls();
    const QString id = QStringLiteral("shot-%1").arg(&c - cases);
    auto offer = sender.service->sendFiles({test_support::fileEntry(shot, c.relativePath)}, asNearbyPeer(),
                                           TransferPurpose::automaticScreenshot, std::nullopt, id);
    if (c.asked) {
      ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; })) << c.name;
      controller->declineIncoming(*controller->pendingOfferKey());
      await(std::move(offer));
      EXPECT_EQ(sender.finishOf(id)->message, "The recipient declined.") << c.name;
    } else {
      await(std::move(offer));
      EXPECT_EQ(sender.finishOf(id)->state, TransferState::complete) << c.name;
      ASSERT_TRUE(waitFor([&] { return finished(id); })) << c.name;
      EXPECT_EQ(record(id)->receivedFiles.size(), 1) << c.name;
    }
  }
}

// The host refuses to publish for lack of space or permission: the record
// and the error shown name the cause with the receive folder's shown name,
// the sender is not told the connection was lost, the part file stays, and
// once the host publishes again the sender's resume completes the transfer.
TEST_F(ControllerTransfers, AReceiveTheDiskRefusesNamesTheCause) {
  struct Case {
    const char* details;
    const char* text;
  };
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true, "receiveFolderName": "Photos"})");
  start();
  for (const Case& c : {Case{"noSpace", "There is no space left in Downloads / Photos."},
                        Case{"notWritable", "Downloads / Photos cannot be written to."}}) {
    SCOPED_TRACE(c.details);
    host.handle(kPublishReceivedFile, [&](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> r) {
      r->error("publish_error", "The received file could not be saved.", embedding::Value(std::string(c.details)));
    });
    TransferPeer sender(QStringLiteral("Sender"), shortTransferTimings());
    const QString id = QStringLiteral("refused-") + QLatin1String(c.details);
    const QList<ShareFile> entries = {test_support::fileEntry(makeFile("a.bin", 10'000))};
    sender.sendTo(asNearbyPeer(), entries, id);
    EXPECT_EQ(sender.finishOf(id)->state, TransferState::failed);
    EXPECT_EQ(sender.finishOf(id)->message, QStringLiteral("The transfer could not be completed."));
    ASSERT_TRUE(waitFor([&] { return finished(id); }));
    EXPECT_EQ(record(id)->state, TransferState::failed);
    EXPECT_EQ(record(id)->error, c.text);
    EXPECT_EQ(controller->errorMessage(), c.text);
    EXPECT_EQ(QFileInfo(supportPath("resume/" + id + "/parts/a.bin.part")).size(), 10'000);

    host.handle(kPublishReceivedFile, publish);
    sender.sendTo(asNearbyPeer(), entries, id, sender.tokens.last().second);
    EXPECT_EQ(sender.finishes.last().state, TransferState::complete);
    ASSERT_TRUE(waitFor([&] { return finished(id); }));
    EXPECT_EQ(record(id)->state, TransferState::complete);
  }
}

// An offer larger than the room on the disk fails at once, before any of
// its data comes, with the cause and the receive folder's shown name; the
// sender hears a decline and nothing is left in the resume store.
TEST_F(ControllerTransfers, AnOfferLargerThanTheRoomFailsBeforeItsData) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  QStringList measured;
  make([&](ControllerEnvironment& environment) {
    environment.volumeSpace = [&](const QString& folder) {
      measured.append(folder);
      return std::optional<VolumeSpace>(VolumeSpace{1, 1'000'000, 4'096});
    };
  });
  start();
  TransferPeer sender(QStringLiteral("Sender"), shortTransferTimings());
  sender.sendTo(asNearbyPeer(), {test_support::fileEntry(makeFile("large.bin", 1'000'001))}, "large");
  EXPECT_EQ(sender.finishOf("large")->message, QStringLiteral("The recipient declined."));
  EXPECT_TRUE(sender.progress.isEmpty());
  ASSERT_TRUE(waitFor([&] { return finished("large"); }));
  EXPECT_EQ(record("large")->state, TransferState::failed);
  EXPECT_EQ(record("large")->error, QStringLiteral("There is no space left in Downloads / Kestrovane."));
  EXPECT_EQ(controller->errorMessage(), QStringLiteral("There is no space left in Downloads / Kestrovane."));
  EXPECT_TRUE(measured.contains(supportPath("resume")));
  EXPECT_TRUE(measured.contains(receiveFolder()));
  EXPECT_FALSE(QFileInfo::exists(supportPath("resume/large")));
  EXPECT_EQ(count(kPublishReceivedFile), 0);
}

// A resume offer after a restart revives the history record: its start time
// and received items stay, and nobody is asked.
TEST_F(ControllerTransfers, AResumeAfterARestartRevivesTheRecord) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  std::unique_ptr<embedding::MethodResult> held;
  holdPublish(2, held);  // the second file stays in the making
  TransferPeer sender(QStringLiteral("Sender"), shortTransferTimings());
  const QList<ShareFile> entries = {test_support::fileEntry(makeFile("one.bin", 50'000)),
                                    test_support::fileEntry(makeFile("two.bin", 50'000))};
  auto first = sender.service->sendFiles(entries, asNearbyPeer(), TransferPurpose::standard, std::nullopt, "resumed");
  ASSERT_TRUE(waitFor([&] {
    if (!held) return false;
    const QList<TransferRecord> saved = savedHistory();
    return !saved.isEmpty() && saved.first().receivedFiles.size() == 1;
  }));
  const Timestamp startedAt = record("resumed")->startedAt;

  controller->dispose();
  controller.reset();
  await(std::move(first));
  EXPECT_EQ(sender.finishOf("resumed")->state, TransferState::failed);
  ASSERT_FALSE(sender.tokens.isEmpty());
  held->error("publish_error", "The program ended.");
  host.handle(kPublishReceivedFile, publish);

  now = Timestamp::fromMicrosecondsSinceEpoch(now.microsecondsSinceEpoch() + 3'600'000'000);
  start();
  // Written as transferring; nothing runs it after the restart until the sender comes back.
  EXPECT_EQ(record("resumed")->state, TransferState::failed);
  EXPECT_EQ(record("resumed")->error, "The connection was lost. Open Kestrovane on the sender to resume.");
  EXPECT_FALSE(controller->errorMessage());
  sender.sendTo(asNearbyPeer(), entries, "resumed", sender.tokens.last().second);
  EXPECT_EQ(sender.finishes.last().state, TransferState::complete);
  ASSERT_TRUE(waitFor([&] { return finished("resumed"); }));
  EXPECT_EQ(controller->history().size(), 1);
  EXPECT_EQ(record("resumed")->state, TransferState::complete);
  EXPECT_EQ(record("resumed")->startedAt, startedAt);
  EXPECT_EQ(record("resumed")->receivedFiles.size(), 2);
  EXPECT_EQ(count(kShowNotification), 0);
}

// The program ended after the engine had published items but before the
// history was written with them (history.json lags behind the resume
// store): the resume still lists every item that reached Downloads, once.
TEST_F(ControllerTransfers, AResumeListsTheItemsTheHistoryMissedAtTheEnd) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  std::unique_ptr<embedding::MethodResult> held;
  holdPublish(3, held);
  TransferPeer sender(QStringLiteral("Sender"), shortTransferTimings());
  QList<ShareFile> entries = {test_support::folderEntry(QStringLiteral("album"))};
  for (const char* name : {"one.bin", "two.bin", "three.bin"}) {
    entries.append(test_support::fileEntry(makeFile(name, 20'000), QStringLiteral("album/") + QLatin1String(name)));
  }
  auto first = sender.service->sendFiles(entries, asNearbyPeer(), TransferPurpose::standard, std::nullopt, "lagging");
  ASSERT_TRUE(waitFor([&] {
    if (!held) return false;
    const QList<TransferRecord> saved = savedHistory();
    return !saved.isEmpty() && saved.first().receivedFiles.size() == 3;
  }));
  // As an end before the last two items' history write leaves it.
  QList<TransferRecord> lagging = savedHistory();
  lagging[0].receivedFiles = lagging[0].receivedFiles.mid(0, 1);
  controller->dispose();
  controller.reset();
  await(std::move(first));
  held->error("publish_error", "The program ended.");
  host.handle(kPublishReceivedFile, publish);
  writeSupportFile("history.json", state_files::encodeHistory(lagging));

  start();
  ASSERT_EQ(record("lagging")->receivedFiles.size(), 1);
  sender.sendTo(asNearbyPeer(), entries, "lagging", sender.tokens.last().second);
  EXPECT_EQ(sender.finishes.last().state, TransferState::complete);
  ASSERT_TRUE(waitFor([&] { return finished("lagging"); }));
  QStringList listed;
  for (const ReceivedFile& item : record("lagging")->receivedFiles) {
    listed.append(*item.relativePath);
    EXPECT_TRUE(QFileInfo::exists(item.location)) << item.location.toStdString();
  }
  EXPECT_EQ(listed.join(QStringLiteral(", ")).toStdString(), "album, album/one.bin, album/two.bin, album/three.bin");
  ASSERT_TRUE(waitFor([&] {
    const QList<TransferRecord> saved = state_files::readHistory(readSupportFile("history.json"));
    return !saved.isEmpty() && saved.first().receivedFiles.size() == 4;
  }));
}

// The first transfer is held while its file is published: it is connected
// and busy, so the second offer is declined.
TEST_F(ControllerTransfers, AutoAcceptedOfferIsRecordedAndASecondOneIsDeclined) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  std::optional<embedding::MethodCall> call;
  std::unique_ptr<embedding::MethodResult> held;
  holdPublish(1, held, &call);
  TransferPeer sender(QStringLiteral("Sender"));
  const QString path = makeFile("in.bin", 200'000);
  auto first = sender.service->sendFiles({test_support::fileEntry(path)}, asNearbyPeer(), TransferPurpose::standard,
                                         std::nullopt, "first");
  ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
  TransferPeer other(QStringLiteral("Other"));
  other.sendTo(asNearbyPeer(), {test_support::fileEntry(path)}, "second");
  EXPECT_EQ(other.finishOf("second")->message, "The recipient declined.");
  publish(*call, std::move(held));
  await(std::move(first));
  ASSERT_TRUE(waitFor([&] { return finished("first"); }));
  const TransferRecord* received = record("first");
  EXPECT_EQ(received->state, TransferState::complete);
  EXPECT_EQ(received->direction, TransferDirection::received);
  EXPECT_EQ(received->peerName, "Sender");
  EXPECT_EQ(received->verificationCode, sender.codes.value("first"));
  EXPECT_EQ(received->receivedFiles.size(), 1);
  ASSERT_EQ(controller->completedIncomingTransfers().size(), 1);
  EXPECT_FALSE(controller->pendingIncoming());
}

// Transfers that keep coming while nobody looks (the received preview never
// closed) do not pile up in memory: the history keeps the 100 newest, and the
// preview's list only those the history still holds.
TEST_F(ControllerTransfers, ReceivedTransfersBeyondTheHundredNewestLeaveMemory) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  start();
  TransferPeer sender(QStringLiteral("Sender"));
  const ShareFile file = test_support::fileEntry(makeFile("in.txt", 10));
  for (int i = 0; i < 105; ++i) {
    const QString id = QStringLiteral("in-%1").arg(i);
    sender.sendTo(asNearbyPeer(), {file}, id);
    ASSERT_TRUE(waitFor([&] { return controller->activeTransfers().isEmpty(); })) << i;
    ASSERT_EQ(record(id)->state, TransferState::complete) << i;
  }
  ASSERT_EQ(controller->history().size(), 100);
  EXPECT_EQ(controller->history().first().id, "in-104");
  EXPECT_EQ(controller->history().last().id, "in-5");
  EXPECT_EQ(test_support::idsOf(controller->completedIncomingTransfers()), test_support::idsOf(controller->history()));
  EXPECT_EQ(controller->historyModel()->rowCount(), 100);
}

// A sender that goes while its offer waits for the user takes the offer with
// it: nothing is pending any more, its notification goes, and the next offer
// is asked for instead of declined as busy.
TEST_F(ControllerTransfers, AnOfferWhoseSenderWentIsNoLongerPending) {
  make([](ControllerEnvironment& environment) { environment.transferTimings.decision = std::chrono::minutes(1); });
  start();
  controller->setAppForeground(false);  // the offer is announced by a notification
  auto raw = test_support::RawPeer::connectTo(controller->transferPort());
  raw->offerV4(6, QStringLiteral("gone"),
               Json{{"type", "manifest"},
                    {"purpose", "standard"},
                    {"entries", Json::array({Json{{"name", "a"}, {"path", "a"}, {"size", 1}, {"kind", "file"}}})}});
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  host.clearCalls();
  raw.reset();
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() == nullptr; }, std::chrono::seconds(5)));
  EXPECT_EQ(count(kClearNotification), 1);
  EXPECT_TRUE(controller->activeTransfers().isEmpty());

  TransferPeer sender(QStringLiteral("Sender"));
  auto next = sender.service->sendFiles({test_support::fileEntry(makeFile("in.bin", 10))}, asNearbyPeer(),
                                        TransferPurpose::standard, std::nullopt, "next");
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  await(controller->acceptIncoming());
  await(std::move(next));
  EXPECT_EQ(sender.finishOf("next")->state, TransferState::complete);
}

// A running transfer's progress reaches the screens' models and the
// background mode within the progress interval even when no other change
// carries it: here the file's publish is held once its last byte came.
TEST_F(ControllerTransfers, ProgressShowsWithinItsIntervalWhileNothingElseChanges) {
  writeSupportFile("settings.json", R"({"autoAcceptTransfers": true})");
  make([](ControllerEnvironment& environment) {
    environment.timings.progressInterval = std::chrono::milliseconds(100);
  });
  start();
  std::optional<embedding::MethodCall> call;
  std::unique_ptr<embedding::MethodResult> held;
  holdPublish(1, held, &call);
  TransferPeer sender(QStringLiteral("Sender"));
  constexpr qint64 size = 4 << 20;
  auto sent = sender.service->sendFiles({test_support::fileEntry(makeFile("in.bin", size))}, asNearbyPeer(),
                                        TransferPurpose::standard, std::nullopt, "held");
  ASSERT_TRUE(waitFor([&] { return held != nullptr; }));
  const qint64 reported = record("held")->transferredBytes;
  ASSERT_GT(reported, size / 2);
  const auto shows = [&](const KeyedListModel* model) {
    const QVariantList records = model->records();
    return records.size() == 1 && records.first().value<TransferRecord>().transferredBytes == reported;
  };
  const auto told = [&] {
    const Value* arguments = lastArguments(kSetBackgroundMode);
    const ValueMap* mode = arguments ? arguments->get<ValueMap>() : nullptr;
    const Value* bytes = mode ? &mode->at("transferredBytes") : nullptr;
    return bytes && bytes->get<std::int32_t>() && *bytes->get<std::int32_t>() == reported;  // as the codec sends it
  };
  EXPECT_TRUE(waitFor(
      [&] { return shows(controller->historyModel()) && shows(controller->activeTransfersModel()) && told(); }));
  publish(*call, std::move(held));
  await(std::move(sent));
  EXPECT_EQ(sender.finishOf("held")->state, TransferState::complete);
}

// An answer that comes after the engine gave up on the offer leaves nothing
// active behind, so later offers are not declined as busy.
TEST_F(ControllerTransfers, ALateAnswerAfterTheEnginesDeclineLeavesNothingActive) {
  make([](ControllerEnvironment& environment) {
    environment.transferTimings.decision = std::chrono::milliseconds(200);
  });
  start();
  TransferPeer sender(QStringLiteral("Sender"));
  const QString path = makeFile("in.bin", 10);
  auto offer = sender.service->sendFiles({test_support::fileEntry(path)}, asNearbyPeer(), TransferPurpose::standard,
                                         std::nullopt, "late");
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  const qint64 key = *controller->pendingOfferKey();
  await(std::move(offer));
  EXPECT_EQ(sender.finishOf("late")->message, "The recipient declined.");
  EXPECT_FALSE(controller->pendingIncoming());  // the engine's close reached the controller
  controller->declineIncoming(key);             // a late answer of the overlay changes nothing
  await(controller->acceptIncoming());
  EXPECT_TRUE(controller->activeTransfers().isEmpty());

  // The next offer is asked for, not declined as busy.
  auto next = sender.service->sendFiles({test_support::fileEntry(path)}, asNearbyPeer(), TransferPurpose::standard,
                                        std::nullopt, "next");
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  await(controller->acceptIncoming());
  await(std::move(next));
  EXPECT_EQ(sender.finishOf("next")->state, TransferState::complete);
}

// The late answer as the engine sees it: accept() gives false once the window
// closed, and the controller records nothing for it.
TEST_F(ControllerTransfers, AcceptingADeclinedSessionRecordsNothing) {
  start();
  TransferPeer sender(QStringLiteral("Sender"));
  auto offer = sender.service->sendFiles({test_support::fileEntry(makeFile("in.bin", 10))}, asNearbyPeer(),
                                         TransferPurpose::standard, std::nullopt, "gone");
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  controller->pendingIncoming()->decline();  // as the engine's own time-out does
  await(controller->acceptIncoming());
  EXPECT_TRUE(controller->activeTransfers().isEmpty());
  EXPECT_EQ(record("gone"), nullptr);
  await(std::move(offer));
}

// A receive folder that the host could not make ready, by failing or by
// answering no, declines the offer and says why.
TEST_F(ControllerTransfers, AnOfferIsDeclinedWhenTheReceiveFolderIsNotReady) {
  start();
  TransferPeer sender(QStringLiteral("Sender"));
  const QString path = makeFile("in.bin", 10);
  const std::pair<const char*, embedding::MethodResponse> answers[] = {
      {"refused", embedding::MethodResponse::error("test_error", "The test refused it.")},
      {"no", embedding::MethodResponse::success(Value(false))},
  };
  for (const auto& [id, answer] : answers) {
    SCOPED_TRACE(id);
    host.answer(kPrepareReceiveLocation, answer);
    auto offer = sender.service->sendFiles({test_support::fileEntry(path)}, asNearbyPeer(), TransferPurpose::standard,
                                           std::nullopt, id);
    ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
    await(controller->acceptIncoming());
    EXPECT_EQ(controller->errorMessage(), "Downloads / Kestrovane could not be prepared.");
    EXPECT_FALSE(controller->pendingIncoming());
    EXPECT_TRUE(controller->activeTransfers().isEmpty());
    EXPECT_EQ(record(id), nullptr);
    await(std::move(offer));
    EXPECT_EQ(sender.finishOf(id)->message, "The recipient declined.");
  }
}

TEST_F(ControllerTransfers, AnOfferWaitsForTheUserAndADeclineClearsIt) {
  start();
  controller->setAppForeground(false);
  TransferPeer sender(QStringLiteral("Sender"));
  auto offer = sender.service->sendFiles({test_support::fileEntry(makeFile("in.bin", 10))}, asNearbyPeer(),
                                         TransferPurpose::standard, std::nullopt, "asked");
  ASSERT_TRUE(waitFor([&] { return controller->pendingIncoming() != nullptr; }));
  ASSERT_TRUE(waitFor([&] { return count(kShowNotification) == 1; }));
  const auto* shown = lastArguments(kShowNotification)->get<ValueMap>();
  EXPECT_EQ(shown->at("id"), Value("incoming:asked"));
  EXPECT_EQ(shown->at("title"), Value("Incoming transfer"));
  controller->declineIncoming(*controller->pendingOfferKey() + 1);  // another offer's answer
  EXPECT_TRUE(controller->pendingIncoming());
  controller->declineIncoming(*controller->pendingOfferKey());
  EXPECT_FALSE(controller->pendingIncoming());
  await(std::move(offer));
  EXPECT_EQ(sender.finishOf("asked")->message, "The recipient declined.");
  ASSERT_TRUE(waitFor([&] { return count(kClearNotification) > 0; }));
  EXPECT_EQ(lastArguments(kClearNotification)->get<ValueMap>()->at("id"), Value("incoming:asked"));
}

}  // namespace
