// Broken transfers: cuts, resumes, corrupt part files, the resume-failure
// report, and the store's state across offers.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "embedding/testing/wait.h"
#include "services/transfer/resume_store.h"
#include "shared/volume_space.h"
#include "tests/support/raw_peer.h"
#include "tests/support/await.h"
#include "tests/support/host_log.h"
#include "tests/support/transfer_peer.h"

using namespace test_support;
using namespace std::chrono_literals;

namespace {

const QString kResumeText = QStringLiteral("The connection was lost. Open Kestrovane on the sender to resume.");

transfer_protocol::TransferTimings timings(std::chrono::milliseconds resumeFailure = 120s) {
  transfer_protocol::TransferTimings t;
  t.retryDelays = {50ms, 100ms};
  t.resumeFailure = resumeFailure;
  return t;
}

// A sender and a listening receiver with one large file to move.
struct BrokenTransfer {
  TransferPeer sender;
  TransferPeer receiver;
  ShareFile file;
  QString partPath;

  explicit BrokenTransfer(std::chrono::milliseconds resumeFailure = 120s, qint64 size = 1'000'000)
      : sender(QStringLiteral("Sender"), timings()), receiver(QStringLiteral("Receiver"), timings(resumeFailure)) {
    receiver.listen();
    file = fileEntry(makeFile(sender.path(QStringLiteral("data/big.bin")), size, 'q'));
    partPath = receiver.resumeRoot() + QStringLiteral("/broken/parts/big.bin.part");
  }

  NearbyPeer through(const CuttingProxy& proxy) const {
    NearbyPeer peer = receiver.asNearbyPeer(6);
    peer.port = proxy.port();
    return peer;
  }

  // Every attempt is cut: the sender gives up, the receiver keeps its part file.
  void breakIt() {
    CuttingProxy proxy(receiver.service->port(), 200'000, 3);
    sender.sendTo(through(proxy), {file}, QStringLiteral("broken"));
    ASSERT_EQ(sender.finishOf(QStringLiteral("broken"))->state, TransferState::failed);
    ASSERT_EQ(sender.finishOf(QStringLiteral("broken"))->message, QStringLiteral("The connection was lost."));
    ASSERT_EQ(proxy.cutsDone(), 3);
    // The receiver notices the cut and closes its part file.
    embedding::testing::runFor(200ms);
    sender.finishes.clear();
  }

  QString token() const { return sender.tokens.last().second; }
  QByteArray receivedBytes() const { return readAll(receiver.host.receiveFolder() + QStringLiteral("/big.bin")); }
};

TEST(TransferResume, ACutMidEntryContinuesAtTheGrantedOffset) {
  BrokenTransfer t;
  CuttingProxy proxy(t.receiver.service->port(), 300'000, 1);
  qint64 heldAtResume = -1;
  t.receiver.answer = [&](IncomingTransferSession& session) {
    if (session.details().isResume) {
      heldAtResume = QFileInfo(t.partPath).size();
    }
    session.accept();
  };
  t.sender.sendTo(t.through(proxy), {t.file}, QStringLiteral("broken"));

  EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->state, TransferState::complete);
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("broken")));
  EXPECT_EQ(t.receiver.finishCount(QStringLiteral("broken")), 1);
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->state, TransferState::complete);
  ASSERT_EQ(t.receiver.offers.size(), 2);
  EXPECT_FALSE(t.receiver.offers[0]->details().isResume);
  EXPECT_TRUE(t.receiver.offers[1]->details().isResume);
  EXPECT_EQ(t.receiver.offers[1]->offer().at("resumeToken"), t.receiver.offers[0]->offer().at("resumeToken"));
  ASSERT_GT(heldAtResume, 0);
  ASSERT_LT(heldAtResume, t.file.size);
  // Both sides count the held bytes as done before any new block.
  EXPECT_TRUE(t.sender.progress.contains({QStringLiteral("broken"), heldAtResume}));
  EXPECT_TRUE(t.receiver.progress.contains({QStringLiteral("broken"), heldAtResume}));
  EXPECT_EQ(t.receivedBytes(), readAll(t.file.path));
}

// A resume offer tells its owner what the first session published, as it
// was published, so that a record that fell behind can catch up.
TEST(TransferResume, AResumeOfferCarriesThePublishedItems) {
  BrokenTransfer t;
  const ShareFile small = fileEntry(makeFile(t.sender.path(QStringLiteral("data/small.bin")), 1'000, 's'));
  CuttingProxy proxy(t.receiver.service->port(), 300'000, 1);
  t.sender.sendTo(t.through(proxy), {small, t.file}, QStringLiteral("broken"));
  EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->state, TransferState::complete);
  ASSERT_EQ(t.receiver.offers.size(), 2);
  EXPECT_TRUE(t.receiver.offers[0]->details().receivedItems.isEmpty());
  ASSERT_TRUE(t.receiver.offers[1]->details().isResume);
  ASSERT_EQ(t.receiver.received.size(), 2);
  EXPECT_EQ(t.receiver.offers[1]->details().receivedItems, QList<ReceivedFile>{t.receiver.received.first()});
}

TEST(TransferResume, ACorruptPartFileIsSentAgainFromTheStart) {
  BrokenTransfer t;
  t.breakIt();
  QByteArray held = readAll(t.partPath);
  ASSERT_GT(held.size(), 0);
  held[0] = static_cast<char>(held[0] ^ 0x5a);
  QFile part(t.partPath);
  ASSERT_TRUE(part.open(QIODevice::WriteOnly | QIODevice::Truncate));
  part.write(held);
  part.close();

  QList<bool> partExisted;
  t.receiver.answer = [&](IncomingTransferSession& session) {
    partExisted.append(QFile::exists(t.partPath));
    session.accept();
  };
  t.sender.send(t.receiver, 6, {t.file}, QStringLiteral("broken"), t.token());
  EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->state, TransferState::complete);
  // The first resume found the damage at the entry's end; the next offer got offset 0.
  EXPECT_EQ(partExisted, (QList<bool>{true, false}));
  EXPECT_EQ(t.receivedBytes(), readAll(t.file.path));
}

// The disk refuses the part file's bytes (here a part file that is the
// always-full device): the receiver fails at once with the cause instead of
// waiting for a resume, and keeps its store for one once there is room; the
// sender is told in place of its acknowledgement and makes no futile retry.
TEST(TransferResume, APartFileTheDiskRefusesFailsWithItsCause) {
  BrokenTransfer t;
  t.breakIt();
  ASSERT_TRUE(QFile::remove(t.partPath));
  ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), t.partPath));
  const qsizetype offersBefore = t.receiver.offers.size();
  t.sender.send(t.receiver, 6, {t.file}, QStringLiteral("broken"), t.token());
  EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->state, TransferState::failed);
  EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->message,
            QStringLiteral("The transfer could not be completed."));
  EXPECT_EQ(t.receiver.offers.size(), offersBefore + 1);
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("broken")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->state, TransferState::failed);
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->message,
            QStringLiteral("There is no space left in Downloads / Kestrovane."));
  EXPECT_TRUE(QFileInfo(t.partPath).isSymLink());
  EXPECT_TRUE(QFile::exists(t.receiver.resumeRoot() + QStringLiteral("/broken/state.json")));
}

TEST(TransferResume, ABrokenTransferIsReportedWhenNobodyResumes) {
  BrokenTransfer t(300ms);
  t.breakIt();
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("broken")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->state, TransferState::failed);
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->message, kResumeText);
  embedding::testing::runFor(400ms);
  EXPECT_EQ(t.receiver.finishCount(QStringLiteral("broken")), 1);
  // The store is kept for a later resume.
  EXPECT_TRUE(QFile::exists(t.partPath));
}

// An offer for a broken transfer stops its failure timer; when that offer is
// not accepted after all, the broken transfer must still be reported.
TEST(TransferResume, AnOfferThatIsNotAcceptedRearmsTheFailureReport) {
  for (const bool decline : {true, false}) {
    BrokenTransfer t(800ms);
    t.breakIt();
    if (decline) {
      t.receiver.answer = [](IncomingTransferSession& session) { session.decline(); };
      t.sender.send(t.receiver, 6, {t.file}, QStringLiteral("broken"), t.token());
      EXPECT_EQ(t.sender.finishOf(QStringLiteral("broken"))->message, QStringLiteral("The recipient declined."));
    } else {
      // An offer for the id whose handshake breaks off before any manifest.
      auto raw = RawPeer::connectTo(t.receiver.service->port());
      raw->sendJson(Json{{"type", "offer"}, {"version", 6}, {"transferId", "broken"}, {"senderId", "s"},
                         {"senderName", "S"}, {"publicKey", raw->publicKeyText().toStdString()}});
      raw->nextJson();
      raw.reset();
    }
    ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("broken"), 1, 5s)) << decline;
    EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->message, kResumeText);
    embedding::testing::runFor(900ms);
    EXPECT_EQ(t.receiver.finishCount(QStringLiteral("broken")), 1);
  }
}

// A fresh offer for an id with a saved state starts from zero, never from
// the part files another offer left behind.
TEST(TransferResume, AFreshOfferDropsTheOldPartFiles) {
  TransferPeer sender(QStringLiteral("Sender"), timings());
  TransferPeer receiver(QStringLiteral("Receiver"), timings());
  receiver.listen();
  const ShareFile file = fileEntry(makeFile(sender.path(QStringLiteral("a.bin")), 20, 'f'));
  const transfer_detail::ResumeStore store(receiver.resumeRoot());
  await(store._saveResumeState(QStringLiteral("fresh"),
                                     {QStringLiteral("old-token"), QStringLiteral("other-sender"),
                                      QStringLiteral("other-manifest"), {}}));
  const QString part = store.partPath(QStringLiteral("fresh"), QStringLiteral("a.bin"));
  QFile stale(part);
  QDir().mkpath(QFileInfo(part).absolutePath());
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("WRONGBYTES");
  stale.close();

  sender.send(receiver, 6, {file}, QStringLiteral("fresh"));
  EXPECT_EQ(sender.finishOf(QStringLiteral("fresh"))->state, TransferState::complete);
  ASSERT_EQ(receiver.offers.size(), 1);
  EXPECT_FALSE(receiver.offers[0]->details().isResume);
  EXPECT_NE(receiver.offers[0]->offer().at("resumeToken"), "old-token");
  EXPECT_FALSE(sender.progress.contains({QStringLiteral("fresh"), 10}));
  EXPECT_EQ(readAll(receiver.host.receiveFolder() + QStringLiteral("/a.bin")), readAll(file.path));
}

// The state cannot be saved after the user accepted: the accepted transfer
// still gets its one end.
TEST(TransferResume, AnAcceptedOfferWhoseStateCannotBeSavedIsReportedOnce) {
  TransferPeer sender(QStringLiteral("Sender"), timings());
  TransferPeer receiver(QStringLiteral("Receiver"), timings());
  QFile blocker(receiver.resumeRoot());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the store's folder belongs
  blocker.close();
  int offers = 0;
  receiver.answer = [&](IncomingTransferSession& session) {
    if (offers++ == 0) {
      session.accept();
    } else {
      session.decline();
    }
  };
  receiver.listen();
  sender.send(receiver, 6, {fileEntry(makeFile(sender.path(QStringLiteral("a.bin")), 20))}, QStringLiteral("unsaved"));
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("unsaved")));
  embedding::testing::runFor(100ms);
  EXPECT_EQ(receiver.finishCount(QStringLiteral("unsaved")), 1);
  EXPECT_EQ(receiver.finishOf(QStringLiteral("unsaved"))->state, TransferState::failed);
  EXPECT_EQ(receiver.finishOf(QStringLiteral("unsaved"))->message,
            QStringLiteral("The transfer could not be completed."));
  EXPECT_EQ(sender.finishOf(QStringLiteral("unsaved"))->message, QStringLiteral("The recipient declined."));
}

TEST(TransferResume, ALegacyTransferCutMidFileFailsAndLeavesNoTemporaryFile) {
  BrokenTransfer t;
  CuttingProxy proxy(t.receiver.service->port(), 300'000, 1);
  NearbyPeer legacy = t.through(proxy);
  legacy.transferVersion = 3;
  t.sender.sendTo(legacy, {t.file}, QStringLiteral("legacy"));
  EXPECT_EQ(t.sender.finishOf(QStringLiteral("legacy"))->message, QStringLiteral("The connection was lost."));
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("legacy")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("legacy"))->state, TransferState::failed);
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("legacy"))->message, QStringLiteral("The connection was lost."));
  EXPECT_TRUE(QDir(t.receiver.host.temporaryFolder()).isEmpty());
  EXPECT_EQ(proxy.connections(), 1);  // no second attempt in the legacy session
}

// The room a receive needs is measured once the offer is accepted, before
// its data comes: on the resume store's file system every byte still to
// come (in whole blocks; a resume only what its part file lacks), and on
// the receive folder's, when that is another one, each file not yet
// published, whole. Without that room the offer is declined to the sender,
// nothing of it is kept, and the receive fails with the cause.
TEST(TransferResume, TheRoomIsMeasuredBeforeTheDataComes) {
  constexpr qint64 kBlock = 4'096;
  constexpr qint64 kWhole = 1'003'520;  // the 1,000,000-byte file in whole blocks
  constexpr qint64 kPlenty = 1'000'000'000;
  const auto on = [](quint64 volume, qint64 available) {
    return std::optional<VolumeSpace>(VolumeSpace{volume, available, kBlock});
  };
  struct Case {
    const char* name;
    bool resumes;  // the first session broke off, the part file holds part of the file
    // The room of the resume store and of the receive folder; a resume's
    // part file length is given.
    std::function<std::pair<std::optional<VolumeSpace>, std::optional<VolumeSpace>>(qint64 held)> room;
    bool fits;
  };
  const auto missing = [](qint64 held) { return kWhole - (held + kBlock - 1) / kBlock * kBlock; };
  const Case cases[] = {
      {"one volume, a byte short", false, [&](qint64) { return std::pair(on(1, kWhole - 1), on(1, kWhole - 1)); },
       false},
      {"one volume, room to the block", false, [&](qint64) { return std::pair(on(1, kWhole), on(1, kWhole)); }, true},
      {"the receive folder elsewhere, a byte short", false,
       [&](qint64) { return std::pair(on(1, kPlenty), on(2, kWhole - 1)); }, false},
      {"the resume store a byte short", false, [&](qint64) { return std::pair(on(1, kWhole - 1), on(2, kPlenty)); },
       false},
      {"room that cannot be told", false, [&](qint64) { return std::pair(std::nullopt, std::nullopt); }, true},
      {"a resume on one volume needs what is missing", true,
       [&](qint64 held) { return std::pair(on(1, missing(held)), on(1, missing(held))); }, true},
      {"a resume published elsewhere needs the whole file there", true,
       [&](qint64 held) { return std::pair(on(1, missing(held)), on(2, kWhole - 1)); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrokenTransfer t;
    const QString id = QStringLiteral("broken");
    std::optional<QString> token;
    if (c.resumes) {
      t.breakIt();
      token = t.token();
    }
    const auto [store, published] = c.room(QFileInfo(t.partPath).size());
    t.receiver.volumeSpace = [&, store = store, published = published](const QString& folder) {
      return folder.startsWith(t.receiver.resumeRoot()) ? store : published;
    };
    t.sender.progress.clear();
    t.sender.send(t.receiver, 6, {t.file}, id, token);
    ASSERT_TRUE(t.receiver.waitForFinish(id));
    if (c.fits) {
      EXPECT_EQ(t.sender.finishOf(id)->state, TransferState::complete);
      EXPECT_EQ(t.receivedBytes(), readAll(t.file.path));
      continue;
    }
    EXPECT_EQ(t.sender.finishOf(id)->state, TransferState::cancelled);
    EXPECT_EQ(t.sender.finishOf(id)->message, QStringLiteral("The recipient declined."));
    EXPECT_TRUE(t.sender.progress.isEmpty());
    EXPECT_EQ(t.receiver.finishOf(id)->state, TransferState::failed);
    EXPECT_EQ(t.receiver.finishOf(id)->message, QStringLiteral("There is no space left in Downloads / Kestrovane."));
    EXPECT_FALSE(QFileInfo::exists(t.receiver.resumeRoot() + QLatin1Char('/') + id));
    EXPECT_TRUE(QDir(t.receiver.host.receiveFolder()).isEmpty());
  }
}

// Sets a file's or folder's last change `days` ago.
void changedDaysAgo(const QString& path, int days) {
  const time_t when = time(nullptr) - days * 24 * 3600;
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0) << path.toStdString();
}

// A start removes the resume folders whose state has not changed for 7
// days, part files and all, and says so in the log; younger ones stay, and
// so does a folder whose state is young however old the folder is.
TEST(TransferResume, AStartRemovesResumeFoldersUnchangedForAWeek) {
  TransferPeer receiver(QStringLiteral("Receiver"), timings());
  const transfer_detail::ResumeStore store(receiver.resumeRoot());
  struct Case {
    const char* id;
    int stateDays;  // -1: no state.json
    int folderDays;
    bool kept;
  };
  const Case cases[] = {{"week-old", 8, 8, false},
                        {"six-days", 6, 8, true},
                        {"fresh", 0, 0, true},
                        {"no-state", -1, 8, false},
                        {"no-state-young", -1, 1, true}};
  for (const Case& c : cases) {
    const QString id = QString::fromLatin1(c.id);
    const QString part = store.partPath(id, QStringLiteral("big.bin"));
    QDir().mkpath(QFileInfo(part).absolutePath());
    makeFile(part, 1'000);
    if (c.stateDays >= 0) {
      await(store._saveResumeState(id, {QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("f"), {}}));
      changedDaysAgo(store.statePath(id), c.stateDays);
    }
    changedDaysAgo(store._resumeDirectory(id), c.folderDays);
  }

  const test_support::HostLog log;
  receiver.listen();
  for (const Case& c : cases) {
    const QString folder = store._resumeDirectory(QString::fromLatin1(c.id));
    EXPECT_EQ(QFileInfo::exists(folder), c.kept) << c.id;
    const bool logged = std::any_of(
        test_support::HostLog::lines().begin(), test_support::HostLog::lines().end(), [&](const QString& line) {
          return line.startsWith(QStringLiteral("Kestrovane removed the resume folder ") + folder + QLatin1Char(','));
        });
    EXPECT_EQ(logged, !c.kept) << c.id;
  }
}

}  // namespace
