// Two transfer services in one process, talking over loopback TCP.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>

#include "embedding/testing/wait.h"
#include "shared/errors.h"
#include "tests/support/await.h"
#include "services/transfer/transfer_core.h"
#include "tests/support/raw_peer.h"
#include "tests/support/transfer_peer.h"

using namespace test_support;
using namespace std::chrono_literals;

namespace {

// Builds timings whose retry delays are 50 ms and then 100 ms, so cases that break a connection
// and expect a further attempt finish quickly. Every other timing keeps its default.
transfer_protocol::TransferTimings quickTimings() {
  transfer_protocol::TransferTimings timings;
  timings.retryDelays = {50ms, 100ms};
  return timings;
}

// Joins the receiver's receive folder and a protocol-relative path with "/". For example,
// "docs/small 3.txt" becomes "<receiveFolder>/docs/small 3.txt". This is where the published file
// is expected to land.
QString receivedPath(const TransferPeer& peer, const QString& relative) {
  return peer.host.receiveFolder() + QLatin1Char('/') + relative;
}

// One parameter set for RoundTrip: the protocol version the receiver advertises, and whether the
// advanced entry kinds are added.
struct RoundTripCase {
  qint64 version;
  bool advanced;  // folders, text and relative paths
};

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Sends a mix of entries and checks three things: both sides finish complete, the receiver saw the
// sender's verification code, and every byte and progress total matches.
TEST_P(RoundTrip, MovesEverythingAndBothSidesShowTheSameCode) {
  const RoundTripCase c = GetParam();
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  receiver.listen();

  // Entries go in this order: big file, empty file, then (if advanced) two folders, 40 files and
  // one text. The text is last, so received.last() below is the text item.
  QList<ShareFile> entries;
  QMap<QString, QByteArray> expected;  // received relative path -> bytes
  // 3 × 65,536 + 17 = 196,625 bytes, deliberately not a multiple of 65,536, so the last piece of
  // the file is a short one.
  const QString big = makeFile(sender.path(QStringLiteral("src/big.bin")), 3 * 65'536 + 17, 'b');
  entries.append(fileEntry(big));
  expected.insert(QStringLiteral("big.bin"), readAll(big));
  // A zero-byte file must still arrive as an empty file, not be skipped.
  entries.append(fileEntry(makeFile(sender.path(QStringLiteral("src/empty.txt")), 0)));
  expected.insert(QStringLiteral("empty.txt"), QByteArray());
  const QString text = QStringLiteral("Hello \u00e9t\u00e9 \U0001F600");
  if (c.advanced) {
    entries.append(folderEntry(QStringLiteral("docs")));
    entries.append(folderEntry(QStringLiteral("docs/empty folder")));
    // File i holds i × 7 bytes, so file 0 is a second empty file and the sizes differ from one
    // another. Each file's fill byte also differs, so a mix-up between files changes the content.
    for (int i = 0; i < 40; ++i) {
      const QString name = QStringLiteral("docs/small %1.txt").arg(i);
      entries.append(fileEntry(makeFile(sender.path(QStringLiteral("src/") + name), i * 7, char('c' + i)), name));
      expected.insert(name, readAll(sender.path(QStringLiteral("src/") + name)));
    }
    entries.append(textEntry(text));
  }

  // Send is run with the receiver's own advertised version; waitForFinish then waits for the
  // receiver's side, which may report after the sender.
  sender.send(receiver, c.version, entries, QStringLiteral("round-trip"));
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("round-trip")));

  const auto sent = sender.finishOf(QStringLiteral("round-trip"));
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->state, TransferState::complete) << sent->message.value_or(QString()).toStdString();
  const auto got = receiver.finishOf(QStringLiteral("round-trip"));
  EXPECT_EQ(got->state, TransferState::complete) << got->message.value_or(QString()).toStdString();

  ASSERT_EQ(receiver.offers.size(), 1);
  const IncomingOfferDetails& details = receiver.offers[0]->details();
  // The code the receiver shows must equal the one the sender recorded for the same id, and it
  // must be six characters.
  EXPECT_EQ(details.verificationCode, sender.codes.value(QStringLiteral("round-trip")));
  EXPECT_EQ(details.verificationCode.size(), 6);
  EXPECT_EQ(details.senderName, QStringLiteral("Sender"));
  EXPECT_EQ(details.entries.size(), entries.size());
  EXPECT_EQ(details.containsText, c.advanced);

  // Byte-compares every expected file at its published location. Empty files compare against an
  // empty QByteArray.
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_EQ(readAll(receivedPath(receiver, it.key())), it.value()) << it.key().toStdString();
  }
  // received holds one item per entry, including folders and the text, not just files.
  EXPECT_EQ(receiver.received.size(), entries.size());
  if (c.advanced) {
    EXPECT_TRUE(QFileInfo(receivedPath(receiver, QStringLiteral("docs/empty folder"))).isDir());
    EXPECT_EQ(receiver.host.clipboard(), QStringList{text});
    const ReceivedFile& textItem = receiver.received.last();
    EXPECT_EQ(textItem.kind, ShareEntryKind::text);
    // The text is published to the clipboard, not the disk. Its location uses the transfer id and
    // the percent-encoded entry name.
    EXPECT_EQ(textItem.location, QStringLiteral("clipboard://round-trip/Clipboard%20text"));
    EXPECT_EQ(textItem.text, text);
    // Nothing is left for a resume once the transfer is complete.
    EXPECT_FALSE(QDir(receiver.resumeRoot() + QStringLiteral("/round-trip")).exists());
  }
  // The last progress report on both sides must equal the sum of all entry sizes, so the final
  // report covers the whole transfer.
  qint64 total = 0;
  for (const ShareFile& entry : entries) {
    total += entry.size;
  }
  ASSERT_FALSE(sender.progress.isEmpty());
  EXPECT_EQ(sender.progress.last().second, total);
  ASSERT_FALSE(receiver.progress.isEmpty());
  EXPECT_EQ(receiver.progress.last().second, total);
}

// Version 3 is run only with plain files, because peers below version 5 get the legacy session.
// Versions 5 and 6 add folders, text and relative paths. Suite names come out as "Version3",
// "Version5" and "Version6".
INSTANTIATE_TEST_SUITE_P(Versions, RoundTrip,
                         ::testing::Values(RoundTripCase{3, false}, RoundTripCase{5, true}, RoundTripCase{6, true}),
                         [](const auto& info) { return "Version" + std::to_string(info.param.version); });

// The receiver makes the folders of its part files and of the published files
// once, for the first entry in them; folders that are removed while later
// entries come are made again, and those entries land where their paths say.
TEST(TransferFolders, FoldersRemovedBetweenEntriesAreMadeAgain) {
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  receiver.listen();
  // The folder entry comes first, so the files are at indexes 1 to 3 of both entries and received.
  // name[2] is the file's letter, so each file's fill byte differs.
  QList<ShareFile> entries{folderEntry(QStringLiteral("d"))};
  for (const char* name : {"d/a.bin", "d/b.bin", "d/c.bin"}) {
    const QString relative = QString::fromLatin1(name);
    entries.append(fileEntry(makeFile(sender.path(QStringLiteral("src/") + relative), 5000, name[2]), relative));
  }
  // Runs after each item is received. After a.bin, it removes the folder holding the part files,
  // which lives under the resume root beside the transfer id "folders". After b.bin, it removes
  // the published folder "d", and b.bin goes with it.
  receiver.afterReceived = [&](const ReceivedFile& file) {
    if (file.relativePath == QStringLiteral("d/a.bin")) {
      ASSERT_TRUE(QDir(receiver.resumeRoot() + QStringLiteral("/folders/parts/d")).removeRecursively());
    } else if (file.relativePath == QStringLiteral("d/b.bin")) {
      ASSERT_TRUE(QDir(receivedPath(receiver, QStringLiteral("d"))).removeRecursively());
    }
  };
  sender.send(receiver, 6, entries, QStringLiteral("folders"));
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("folders")));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("folders"))->state, TransferState::complete);
  ASSERT_EQ(receiver.received.size(), 4);
  // Starts at index 2 (b.bin and c.bin), the entries that arrive after a folder was removed. Their
  // recorded location must still be the path their relative path names.
  for (qsizetype i = 2; i < entries.size(); ++i) {
    EXPECT_EQ(receiver.received[i].location, receivedPath(receiver, *entries[i].relativePath));
  }
  // b.bin was deleted along with "d", while c.bin was written into the recreated folder with the
  // sender's bytes.
  EXPECT_FALSE(QFileInfo::exists(receivedPath(receiver, QStringLiteral("d/b.bin"))));
  EXPECT_EQ(readAll(receivedPath(receiver, QStringLiteral("d/c.bin"))),
            readAll(sender.path(QStringLiteral("src/d/c.bin"))));
}

}  // namespace

namespace {

TEST(TransferEngine, VerificationCodeAndFriendlyErrors) {
  using transfer_detail::TransferCore;
  // The two expectations agree with this reading: the first four bytes are taken big-endian,
  // reduced modulo 1,000,000 and zero-padded to six digits. So 0x2a = 42 gives "000042", and
  // 0xffffffff = 4,294,967,295 gives "967295". The trailing 28 bytes do not change either result.
  EXPECT_EQ(TransferCore::_verificationCode(QByteArray("\x00\x00\x00\x2a", 4) + QByteArray(28, '\x11')),
            QStringLiteral("000042"));
  EXPECT_EQ(TransferCore::_verificationCode(QByteArray(32, '\xff')), QStringLiteral("967295"));

  // Wraps each error type in an exception_ptr, as a thrown failure would arrive. The user-facing
  // text does not repeat the detail message; a format error and a platform error both map to the
  // same generic sentence.
  const auto friendly = [](auto error) { return TransferCore::_friendlyError(std::make_exception_ptr(error)); };
  EXPECT_EQ(friendly(ConnectionError(QStringLiteral("x"))), QStringLiteral("The connection was lost."));
  EXPECT_EQ(friendly(TimeoutError(QStringLiteral("x"))), QStringLiteral("The other device did not respond."));
  EXPECT_EQ(friendly(FormatError(QStringLiteral("Frame exceeds the size limit."))),
            QStringLiteral("The transfer could not be completed."));
  EXPECT_EQ(friendly(PlatformError(QStringLiteral("crypto_error"), QStringLiteral("x"))),
            QStringLiteral("The transfer could not be completed."));
  EXPECT_EQ(friendly(UnavailableFileError(QStringLiteral("/gone"))), QStringLiteral("The selected file is unavailable."));
}

// Failures of sendFiles itself, before anything is sent.
TEST(TransferSender, RefusesTransfersItCannotSend) {
  // No quickTimings here: every case fails before any connection, so retry delays never come into
  // play.
  TransferPeer sender(QStringLiteral("Sender"));
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  const ShareFile file = fileEntry(makeFile(sender.path(QStringLiteral("a.txt")), 3));
  QList<ShareFile> tooMany;
  // 5,001 text entries; like the empty list, this must be refused as an invalid entry count.
  for (int i = 0; i < 5001; ++i) {
    tooMany.append(textEntry(QStringLiteral("t"), QStringLiteral("t%1").arg(i)));
  }
  // Copies of a valid entry with one field spoiled each: a relative path that climbs out with
  // "../", and a source path that was never created.
  ShareFile traversal = file;
  traversal.relativePath = QStringLiteral("../a.txt");
  ShareFile missing = file;
  missing.path = sender.path(QStringLiteral("gone.txt"));
  // A version-6 peer stripped of the automaticScreenshots capability. An automatic screenshot is
  // refused here just as it is for a version-5 peer.
  NearbyPeer withoutScreenshots = receiver.asNearbyPeer(6);
  withoutScreenshots.capabilities.removeAll(QStringLiteral("automaticScreenshots"));

  struct Case {
    QList<ShareFile> entries;
    NearbyPeer peer;
    TransferPurpose purpose;
    QString error;
  };
  const Case cases[] = {
      {{}, receiver.asNearbyPeer(6), TransferPurpose::standard, QStringLiteral("The transfer has an invalid entry count.")},
      {tooMany, receiver.asNearbyPeer(6), TransferPurpose::standard,
       QStringLiteral("The transfer has an invalid entry count.")},
      {{traversal}, receiver.asNearbyPeer(5), TransferPurpose::standard, QStringLiteral("The transfer path is invalid.")},
      {{missing}, receiver.asNearbyPeer(6), TransferPurpose::standard, QStringLiteral("The selected file is unavailable.")},
      {{file}, receiver.asNearbyPeer(5), TransferPurpose::automaticScreenshot,
       QStringLiteral("The recipient does not support automatic screenshots.")},
      {{file}, withoutScreenshots, TransferPurpose::automaticScreenshot,
       QStringLiteral("The recipient does not support automatic screenshots.")},
  };
  // sendTo must throw AppError synchronously for each case. Reaching the next line means the
  // transfer was accepted for sending, which counts as a failure.
  for (const Case& c : cases) {
    try {
      sender.sendTo(c.peer, c.entries, QStringLiteral("refused"), std::nullopt, c.purpose);
      ADD_FAILURE() << "sent: " << c.error.toStdString();
    } catch (const AppError& error) {
      EXPECT_EQ(error.message(), c.error);
    }
  }
  // Refusals happen before the session starts: the sender records no finish and the receiver never
  // sees an offer.
  EXPECT_TRUE(sender.finishes.isEmpty());
  EXPECT_TRUE(receiver.offers.isEmpty());
}

// A source that cannot be read as a file when its turn comes (gone, or a
// folder now) fails the send with the reason, in both kinds of session.
TEST(TransferSender, ASourceThatCannotBeOpenedAtItsTurnIsUnavailable) {
  // Covers the legacy session (3) and the newer one (6), each with the source deleted and with the
  // source replaced by a folder of the same path.
  for (const qint64 version : {3, 6}) {
    for (const bool folder : {false, true}) {
      SCOPED_TRACE(folder ? "a folder" : "gone");
      SCOPED_TRACE(version);
      TransferPeer sender(QStringLiteral("Sender"), quickTimings());
      TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
      receiver.listen();
      const QString path = makeFile(sender.path(QStringLiteral("a.txt")), 3);
      const ShareFile entry = fileEntry(path);
      // After the checks at the start, before the file's turn.
      receiver.answer = [&](IncomingTransferSession& session) {
        QFile::remove(path);
        if (folder) {
          QDir().mkpath(path);
        }
        session.accept();
      };
      sender.send(receiver, version, {entry}, QStringLiteral("turn"));
      const auto finish = sender.finishOf(QStringLiteral("turn"));
      ASSERT_TRUE(finish);
      EXPECT_EQ(finish->state, TransferState::failed);
      EXPECT_EQ(finish->message, QStringLiteral("The selected file is unavailable."));
    }
  }
}

// Peers below version 5 get the legacy session, which only carries plain files.
TEST(TransferSender, OldPeersGetOnlyPlainFiles) {
  // The receiver advertises version 4 below. Each case reuses one sender and receiver with a fresh
  // id, so a leftover finish or offer from one case cannot satisfy another.
  TransferPeer sender(QStringLiteral("Sender"));
  TransferPeer receiver(QStringLiteral("Receiver"));
  receiver.listen();
  const QString path = makeFile(sender.path(QStringLiteral("a.txt")), 3);
  struct Case {
    QList<ShareFile> entries;
    TransferPurpose purpose;
    std::optional<QString> failure;
  };
  // A file with a relative path that contains a folder also needs the newer session. Only a bare
  // name such as "a.txt" is allowed through to the legacy session.
  const Case cases[] = {
      {{folderEntry(QStringLiteral("dir"))}, TransferPurpose::standard,
       QStringLiteral("Update Kestrovane on the other device to send folders or clipboard text.")},
      {{textEntry(QStringLiteral("hi"))}, TransferPurpose::standard,
       QStringLiteral("Update Kestrovane on the other device to send folders or clipboard text.")},
      {{fileEntry(path, QStringLiteral("dir/a.txt"))}, TransferPurpose::standard,
       QStringLiteral("Update Kestrovane on the other device to send folders or clipboard text.")},
      {{fileEntry(path)}, TransferPurpose::automaticScreenshot,
       QStringLiteral("Update Kestrovane on the other device to send automatic screenshots.")},
      {{fileEntry(path, QStringLiteral("a.txt"))}, TransferPurpose::standard, std::nullopt},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString id = QStringLiteral("old-%1").arg(n++);
    sender.sendTo(receiver.asNearbyPeer(4), c.entries, id, std::nullopt, c.purpose);
    const auto report = sender.finishOf(id);
    ASSERT_TRUE(report);
    // Refused cases finish as failed and never reach the receiver. The accepted case must have
    // produced an offer whose "version" field is 3.
    if (c.failure) {
      EXPECT_EQ(report->state, TransferState::failed);
      EXPECT_EQ(report->message, c.failure);
    } else {
      EXPECT_EQ(report->state, TransferState::complete);
      ASSERT_FALSE(receiver.offers.isEmpty());
      EXPECT_EQ(receiver.offers.last()->offer().at("version"), 3);
    }
  }
  // Only the one accepted case produced an offer.
  EXPECT_EQ(receiver.offers.size(), 1);
}

class Declining : public ::testing::TestWithParam<qint64> {};

TEST_P(Declining, TheSenderReportsTheDecline) {
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  // The receiver declines, then tries to accept. decline returns true, and the later accept
  // returns false because the first decision is final.
  receiver.answer = [](IncomingTransferSession& session) {
    EXPECT_TRUE(session.decline());
    EXPECT_FALSE(session.accept());  // the first decision stands
  };
  receiver.listen();
  sender.send(receiver, GetParam(), {fileEntry(makeFile(sender.path(QStringLiteral("a.txt")), 10))},
              QStringLiteral("declined"));
  const auto report = sender.finishOf(QStringLiteral("declined"));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->state, TransferState::cancelled);
  EXPECT_EQ(report->message, QStringLiteral("The recipient declined."));
  // A decline is not retried: one offer in all. The receiver records no finish and keeps no resume
  // folder for the id.
  EXPECT_EQ(receiver.offers.size(), 1);  // no further attempt
  EXPECT_TRUE(receiver.finishes.isEmpty());
  EXPECT_FALSE(QDir(receiver.resumeRoot() + QStringLiteral("/declined")).exists());
}

INSTANTIATE_TEST_SUITE_P(Versions, Declining, ::testing::Values(3, 5, 6),
                         [](const auto& info) { return "Version" + std::to_string(info.param); });

// Holds the receiver at its first publish long enough for a test to act.
struct SlowReceive {
  // Both peers and the entries are built for each fixture object. The receiver's publishDelay
  // holds its first publish, giving a window in which the transfer is known to be active.
  TransferPeer sender{QStringLiteral("Sender"), quickTimings()};
  TransferPeer receiver{QStringLiteral("Receiver"), quickTimings()};
  QList<ShareFile> entries;

  explicit SlowReceive(std::chrono::milliseconds publishDelay) {
    receiver.host.publishDelay = publishDelay;
    receiver.listen();
    // Two files, 200,000 and 100,000 bytes. The pause case relies on having a second entry still
    // to send after the first one is held.
    entries = {fileEntry(makeFile(sender.path(QStringLiteral("one.bin")), 200'000, 'x')),
               fileEntry(makeFile(sender.path(QStringLiteral("two.bin")), 100'000, 'y'))};
  }

  // Starts the send and runs the loop until the receiver is publishing.
  QCoro::Task<void> start(const QString& id) {
    // The task is created but not awaited. runUntil pumps the event loop until the receiver has
    // begun a publish, then the still-running task goes back to the caller, who must await it.
    QCoro::Task<void> sending = sender.service->sendFiles(entries, receiver.asNearbyPeer(6),
                                                          TransferPurpose::standard, std::nullopt, id);
    EXPECT_TRUE(embedding::testing::runUntil([&] { return receiver.host.publishesStarted() > 0; }));
    return sending;
  }
};

TEST(TransferCancel, FromTheSenderEndsBothSides) {
  // The 1,500 ms delay keeps the receiver inside its first publish while the cancel is issued from
  // the sender.
  SlowReceive slow(1500ms);
  QCoro::Task<void> sending = slow.start(QStringLiteral("cancel-s"));
  // The cancel is awaited before the send task, so the send ends because of the cancel, not
  // because it finished.
  await(slow.sender.service->cancelActiveTransfer());
  await(std::move(sending));
  ASSERT_TRUE(slow.receiver.waitForFinish(QStringLiteral("cancel-s")));
  EXPECT_EQ(slow.sender.finishOf(QStringLiteral("cancel-s"))->state, TransferState::cancelled);
  EXPECT_EQ(slow.sender.finishOf(QStringLiteral("cancel-s"))->message, QStringLiteral("Transfer cancelled."));
  EXPECT_EQ(slow.receiver.finishOf(QStringLiteral("cancel-s"))->state, TransferState::cancelled);
  EXPECT_EQ(slow.receiver.finishOf(QStringLiteral("cancel-s"))->message, QStringLiteral("Transfer cancelled."));
  EXPECT_EQ(slow.receiver.offers.size(), 1);
  // One offer means there was no further attempt, and a cancelled transfer leaves no resume folder
  // under its id.
  EXPECT_FALSE(QDir(slow.receiver.resumeRoot() + QStringLiteral("/cancel-s")).exists());
}

TEST(TransferCancel, FromTheReceiverStopsTheSenderWithoutRetry) {
  SlowReceive slow(1500ms);
  QCoro::Task<void> sending = slow.start(QStringLiteral("cancel-r"));
  // The receiver cancels, and the sender ends as cancelled with the same message. It makes no
  // second attempt even though retry delays are set.
  await(slow.receiver.service->cancelActiveTransfer());
  await(std::move(sending));
  const auto report = slow.sender.finishOf(QStringLiteral("cancel-r"));
  ASSERT_TRUE(report);
  EXPECT_EQ(report->state, TransferState::cancelled);
  EXPECT_EQ(report->message, QStringLiteral("Transfer cancelled."));
  EXPECT_EQ(slow.receiver.offers.size(), 1);
}

// A connection that closes or sends garbage while a transfer runs does not
// touch that transfer's state: cancelling it still tells its sender.
TEST(TransferCancel, StrayConnectionsLeaveTheActiveTransferAlone) {
  SlowReceive slow(1500ms);
  QCoro::Task<void> sending = slow.start(QStringLiteral("stray"));
  // Three payloads: nothing at all, a plain HTTP request, and a short binary payload. Each goes to
  // the receiver's listening port while the real transfer is held mid-publish.
  for (const QByteArray& garbage : {QByteArray(), QByteArray("GET / HTTP/1.1\r\n\r\n"),
                                    QByteArray("\x01\x00\x00\x00\x02{]", 7)}) {
    QTcpSocket stray;
    stray.connectToHost(QHostAddress::LocalHost, slow.receiver.service->port());
    ASSERT_TRUE(stray.waitForConnected(5000));
    stray.write(garbage);
    stray.flush();
    // The event loop runs 30 ms after the write and again after the abort, so the receiver handles
    // both the data and the close before the next connection.
    embedding::testing::runFor(30ms);
    stray.abort();
    embedding::testing::runFor(30ms);
  }
  // If a stray connection had been taken for the active transfer, this cancel would not reach the
  // real sender with "Transfer cancelled."
  await(slow.receiver.service->cancelActiveTransfer());
  await(std::move(sending));
  EXPECT_EQ(slow.sender.finishOf(QStringLiteral("stray"))->message, QStringLiteral("Transfer cancelled."));
}

TEST(TransferPause, BreaksOffAndTheTokenResumesIt) {
  // A shorter hold of 600 ms, so the held first entry is saved soon after the pause.
  SlowReceive slow(600ms);
  QCoro::Task<void> sending = slow.start(QStringLiteral("paused"));
  // The first pause succeeds. The paused send ends as waiting with a resume token, and a second
  // pause returns false because nothing is active any more.
  EXPECT_TRUE(await(slow.sender.service->pauseActiveTransfer()));
  await(std::move(sending));
  const auto paused = slow.sender.finishOf(QStringLiteral("paused"));
  ASSERT_TRUE(paused);
  EXPECT_EQ(paused->state, TransferState::waiting);
  EXPECT_EQ(paused->message, QStringLiteral("Transfer paused."));
  EXPECT_EQ(slow.receiver.offers.size(), 1);  // no attempt after a pause
  ASSERT_FALSE(slow.sender.tokens.isEmpty());
  EXPECT_FALSE(await(slow.sender.service->pauseActiveTransfer()));

  // The paused sender is done; once the receiver has saved the entry it was
  // publishing, a new send resumes with the granted token.
  ASSERT_TRUE(embedding::testing::runUntil([&] { return !slow.receiver.received.isEmpty(); }));
  // Old finishes are cleared so that finishOf reports the resumed send, not the paused one under
  // the same id. The token passed is the last one the sender recorded.
  slow.sender.finishes.clear();
  slow.sender.send(slow.receiver, 6, slow.entries, QStringLiteral("paused"), slow.sender.tokens.last().second);
  EXPECT_EQ(slow.sender.finishOf(QStringLiteral("paused"))->state, TransferState::complete);
  ASSERT_TRUE(slow.receiver.waitForFinish(QStringLiteral("paused")));
  EXPECT_EQ(slow.receiver.finishOf(QStringLiteral("paused"))->state, TransferState::complete);
  // The second offer is marked as a resume. two.bin arrives intact, and no "one (1).bin" copy
  // appears beside the original, so one.bin was not sent a second time.
  ASSERT_EQ(slow.receiver.offers.size(), 2);
  EXPECT_TRUE(slow.receiver.offers[1]->details().isResume);
  EXPECT_EQ(readAll(slow.receiver.host.receiveFolder() + QStringLiteral("/two.bin")), readAll(slow.entries[1].path));
  // The first entry was published before the pause and is not sent again.
  EXPECT_FALSE(QFile::exists(slow.receiver.host.receiveFolder() + QStringLiteral("/one (1).bin")));
}

TEST(TransferPause, LegacySessionsCannotBePaused) {
  SlowReceive slow(600ms);
  // Sends only the first entry to a version-3 peer, which means the legacy session. The pause is
  // attempted once progress has started.
  QCoro::Task<void> sending = slow.sender.service->sendFiles(
      {slow.entries[0]}, slow.receiver.asNearbyPeer(3), TransferPurpose::standard, std::nullopt, QStringLiteral("v3"));
  embedding::testing::runUntil([&] { return !slow.sender.progress.isEmpty(); });
  // The legacy session refuses to pause, so the transfer runs on to complete.
  EXPECT_FALSE(await(slow.sender.service->pauseActiveTransfer()));
  await(std::move(sending));
  EXPECT_EQ(slow.sender.finishOf(QStringLiteral("v3"))->state, TransferState::complete);
}

}  // namespace

namespace {

// A text entry goes in one frame: its sealed form must fit the frame limit.
// One byte more is refused with the manifest, before anything is asked.
TEST(TransferText, TheLargestTextFitsOneFrameAndOneByteMoreBreaksEveryAttempt) {
  struct Case {
    qsizetype length;
    TransferState state;
    std::optional<QString> message;
  };
  // The two lengths differ by one character, so the boundary is exact. Past it, the sender's
  // attempt ends as a lost connection, not as a format message.
  const Case cases[] = {
      {2'097'124, TransferState::complete, std::nullopt},
      {2'097'125, TransferState::failed, QStringLiteral("The connection was lost.")},
  };
  for (const Case& c : cases) {
    TransferPeer sender(QStringLiteral("Sender"), quickTimings());
    TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
    receiver.listen();
    sender.send(receiver, 6, {textEntry(QString(c.length, QLatin1Char('t')))}, QStringLiteral("text"));
    const auto report = sender.finishOf(QStringLiteral("text"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->state, c.state) << c.length;
    EXPECT_EQ(report->message, c.message) << c.length;
    // At the failing length, no offer ever reaches the receiver and nothing is put on the
    // clipboard.
    EXPECT_EQ(receiver.offers.size(), c.state == TransferState::complete ? 1 : 0);
    EXPECT_EQ(receiver.host.clipboard().size(), c.state == TransferState::complete ? 1 : 0);
  }
}

// Names up to the file system's 255 bytes arrive under their own name, a
// longer one cut to fit; none of the receiver's helper files stands in the way.
TEST(TransferNames, LongNamesAreReceivedInEveryVersion) {
  // U+5199 takes three bytes in UTF-8: 83 × 3 = 249, plus ".txt" gives 253 bytes.
  const QString cjk = QString(83, QChar(0x5199)) + QStringLiteral(".txt");  // 253 bytes
  // 200, 250 and 253 bytes are kept whole. 296 + 4 = 300 bytes is cut to 251 + 4 = 255, keeping
  // the ".bin" extension.
  const QList<std::pair<QString, QString>> names{  // sent, stored
      {QString(200, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
      {QString(250, QLatin1Char('b')), QString(250, QLatin1Char('b'))},
      {cjk, cjk},
      {QString(296, QLatin1Char('n')) + QStringLiteral(".bin"),
       QString(251, QLatin1Char('n')) + QStringLiteral(".bin")},
  };
  for (const qint64 version : {3, 6}) {
    SCOPED_TRACE(version);
    TransferPeer sender(QStringLiteral("Sender"), quickTimings());
    TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
    receiver.listen();
    QList<ShareFile> entries;
    for (qsizetype i = 0; i < names.size(); ++i) {
      // The sender's own file has a short name; the name it sends is long.
      ShareFile entry = fileEntry(makeFile(sender.path(QStringLiteral("src/%1").arg(i)), 70'000 + i, char('k' + i)));
      entry.name = names[i].first;
      entries.append(entry);
    }
    sender.send(receiver, version, entries, QStringLiteral("long"));
    EXPECT_EQ(sender.finishOf(QStringLiteral("long"))->state, TransferState::complete);
    ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("long")));
    EXPECT_EQ(receiver.finishOf(QStringLiteral("long"))->state, TransferState::complete);
    ASSERT_EQ(receiver.received.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
      // The received item keeps the name as sent, even when the stored file name was cut.
      EXPECT_EQ(receiver.received[i].name, names[i].first);
      EXPECT_EQ(receiver.received[i].location, receivedPath(receiver, names[i].second));
      EXPECT_EQ(readAll(receivedPath(receiver, names[i].second)), readAll(entries[i].path)) << i;
    }
  }
}

// Names this system allows but no path of the protocol may hold (":" and
// control characters) are sent with "_" in their place; one that then names
// what another entry names is kept apart, and a folder's entries follow its
// new name.
TEST(TransferNames, ColonsAndControlCharactersAreSentUnderSafeNames) {
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  receiver.listen();
  struct Entry {
    QString given;  // relative path on this system; a trailing "/" marks a folder
    QString sent;
  };
  // "Screenshot 10:17:30.png" comes first, yet it is the one renamed to "(2)". The entry already
  // named "10_17_30" keeps its name, and the folder "a:b" becomes "a_b (2)" in the same way.
  const QList<Entry> table{
      {QStringLiteral("Shots/"), QStringLiteral("Shots")},
      {QStringLiteral("Shots/Screenshot 10:17:30.png"), QStringLiteral("Shots/Screenshot 10_17_30 (2).png")},
      {QStringLiteral("Shots/Screenshot 10_17_30.png"), QStringLiteral("Shots/Screenshot 10_17_30.png")},
      {QStringLiteral("Shots/tab\tname.txt"), QStringLiteral("Shots/tab_name.txt")},
      {QStringLiteral("Shots/line\nbreak"), QStringLiteral("Shots/line_break")},
      {QStringLiteral("Shots/a:b/"), QStringLiteral("Shots/a_b (2)")},
      {QStringLiteral("Shots/a:b/in.txt"), QStringLiteral("Shots/a_b (2)/in.txt")},
      {QStringLiteral("Shots/a_b/"), QStringLiteral("Shots/a_b")},
      {QStringLiteral("Shots/a_b/in.txt"), QStringLiteral("Shots/a_b/in.txt")},
      {QStringLiteral("Shots/ok.txt"), QStringLiteral("Shots/ok.txt")},
      {QStringLiteral("top:level.txt"), QStringLiteral("top_level.txt")},
  };
  QList<ShareFile> entries;
  QStringList sent;
  for (qsizetype i = 0; i < table.size(); ++i) {
    const QString& given = table[i].given;
    // A trailing "/" becomes a folder entry. Any other row becomes a file whose name is the last
    // path segment. A relativePath is set only when there is a folder part, so "top:level.txt" is
    // sent by name alone.
    if (given.endsWith(QLatin1Char('/'))) {
      entries.append(folderEntry(given.chopped(1)));
    } else {
      ShareFile entry = fileEntry(makeFile(sender.path(QStringLiteral("src/%1").arg(i)), 100 + i, char('a' + i)));
      entry.name = given.section(QLatin1Char('/'), -1);
      if (given.contains(QLatin1Char('/'))) {
        entry.relativePath = given;
      }
      entries.append(entry);
    }
    sent.append(table[i].sent);
  }
  sender.send(receiver, 6, entries, QStringLiteral("names"));

  EXPECT_EQ(sender.finishOf(QStringLiteral("names"))->state, TransferState::complete);
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("names")));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("names"))->state, TransferState::complete);
  ASSERT_EQ(receiver.offers.size(), 1);
  // files lists folders and files in entry order, so it must match the sent column row for row.
  EXPECT_EQ(receiver.offers[0]->details().files, sent);
  for (qsizetype i = 0; i < entries.size(); ++i) {
    // Only file entries are byte-compared; folders have no content.
    if (entries[i].kind == ShareEntryKind::file) {
      EXPECT_EQ(readAll(receivedPath(receiver, sent[i])), readAll(entries[i].path)) << sent[i].toStdString();
    }
  }
}

// Texts chosen together each keep a path of their own, the same in the
// attempt after a cut, so that attempt resumes where the first one broke.
TEST(TransferText, SeveralTextsInOneSendArriveAsSeveralTexts) {
  TransferPeer sender(QStringLiteral("Sender"), quickTimings());
  TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
  receiver.listen();
  const QStringList texts{QString(200'000, QLatin1Char('a')), QString(200'000, QLatin1Char('b')),
                          QStringLiteral("third")};
  QList<ShareFile> entries;
  for (const QString& text : texts) {
    entries.append(ShareFile::fromText(text));
  }
  // Per the inline note, the cut lands inside the second text: 300,000 falls within bytes 200,001
  // to 400,000 of text.
  CuttingProxy proxy(receiver.service->port(), 300'000, 1);  // inside the second text
  NearbyPeer peer = receiver.asNearbyPeer(6);
  peer.port = proxy.port();
  sender.sendTo(peer, entries, QStringLiteral("texts"));

  // The sender completes after one cut, with two offers in all: the first attempt and a resume.
  EXPECT_EQ(sender.finishOf(QStringLiteral("texts"))->state, TransferState::complete);
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("texts")));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("texts"))->state, TransferState::complete);
  ASSERT_EQ(receiver.offers.size(), 2);
  // Each text gets its own path, with suffixes "(2)" and "(3)". The clipboard receives all three
  // texts in send order.
  const QStringList paths{QStringLiteral("Clipboard text"), QStringLiteral("Clipboard text (2)"),
                          QStringLiteral("Clipboard text (3)")};
  EXPECT_EQ(receiver.offers[0]->details().files, paths);
  EXPECT_TRUE(receiver.offers[1]->details().isResume);
  EXPECT_EQ(receiver.host.clipboard(), texts);
  ASSERT_EQ(receiver.received.size(), 3);
  EXPECT_EQ(receiver.received[2].location, QStringLiteral("clipboard://texts/Clipboard%20text%20(3)"));
  // The third item's location has the suffixed, percent-encoded path, while its name stays
  // "Clipboard text".
  EXPECT_EQ(receiver.received[2].name, QStringLiteral("Clipboard text"));
}

}  // namespace

namespace {

// Progress comes once per 262,144 bytes, plus at each entry's end (V4 sender),
// at the last byte (legacy) and at completion (V4 receiver).
TEST(TransferProgress, ReportsAtTheThresholdAndAtTheEnds) {
  struct Case {
    qint64 version;
    QList<qint64> sender;
    QList<qint64> receiver;
  };
  // Version 3 sends only a 600,000-byte file: reports come at 262,144 and 524,288 and at the last
  // byte, 600,000. Version 6 adds a 2-byte text. The sender reports 600,000 at the file's end and
  // 600,002 at the text's end; the receiver reports 600,002 once, at completion.
  const Case cases[] = {
      {3, {262'144, 524'288, 600'000}, {262'144, 524'288, 600'000}},
      {6, {262'144, 524'288, 600'000, 600'002}, {262'144, 524'288, 600'002}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    TransferPeer sender(QStringLiteral("Sender"), quickTimings());
    TransferPeer receiver(QStringLiteral("Receiver"), quickTimings());
    receiver.listen();
    QList<ShareFile> entries{fileEntry(makeFile(sender.path(QStringLiteral("a.bin")), 600'000))};
    if (c.version != 3) {
      entries.append(textEntry(QStringLiteral("hi")));
    }
    sender.send(receiver, c.version, entries, QStringLiteral("p"));
    ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("p")));
    // Keeps only the byte counts, in order, so each whole sequence of reports is compared, not
    // just the last one.
    const auto bytes = [](const QList<QPair<QString, qint64>>& reports) {
      QList<qint64> values;
      for (const auto& report : reports) {
        values.append(report.second);
      }
      return values;
    };
    EXPECT_EQ(bytes(sender.progress), c.sender);
    EXPECT_EQ(bytes(receiver.progress), c.receiver);
  }
}

}  // namespace
