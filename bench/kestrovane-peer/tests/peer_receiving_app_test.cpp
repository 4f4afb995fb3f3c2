// The application's controller receiving (app mode, auto-accept) while
// senders misbehave. A sender that breaks off after its accept, or keeps its
// accepted connection silent, does not turn the next sender away, and still
// finishes its own transfer afterwards; transfers sent back to back, each on
// a new connection once the last one completed, are all taken. A sender that
// declares more than can be held or shown is refused before anything of it is
// held. Names that would show in another order are saved without the
// characters that reorder them.
#include <chrono>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"
#include "tests/support/peer_process.h"
#include "tests/support/raw_peer.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"
#include "tests/support/transfer_peer.h"

namespace {

using embedding::testing::runFor;
using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using test_support::RawPeer;

QString text(const Json& line, const char* key) { return peer_testing::textField(line, key); }

constexpr qint64 kHeldSize = 300'000;
constexpr qint64 kSentBeforeTheBreak = 100'000;

// A sender of one file that follows the protocol only as far as a test
// tells it: it offers, takes the accept, sends the start of the file, and
// later goes on (on the same connection or, after a break, with its token).
class ScriptedSender {
 public:
  ScriptedSender(quint16 port, QString id)
      : _port(port), _id(std::move(id)), _bytes(peer_testing::pseudoRandomBytes(kHeldSize, 41)) {}

  // Offers, reads the accept and sends the first bytes of the file.
  void startAndStop(qint64 bytes) {
    _raw = RawPeer::connectTo(_port);
    _raw->offerV4(6, _id, manifest());
    const Json accept = _raw->nextReply(20s);
    ASSERT_EQ(accept.value("type", ""), "accept") << accept.dump();
    _token = QString::fromStdString(accept.value("resumeToken", ""));
    sendFrom(0, bytes);
  }

  // Drops the connection without a word.
  void breakOff() { _raw.reset(); }

  // Offers again with the granted token and sends the rest from the offset
  // the receiver grants.
  void resume() {
    _raw = RawPeer::connectTo(_port);
    _raw->offerV4(6, _id, manifest(), _token);
    const Json accept = _raw->nextReply(20s);
    ASSERT_EQ(accept.value("type", ""), "accept") << accept.dump();
    const qint64 offset = accept["offsets"].value("held.bin", qint64(-1));
    ASSERT_EQ(offset, kSentBeforeTheBreak);
    ASSERT_NO_FATAL_FAILURE(sendFrom(offset, kHeldSize));
    finish();
  }

  // Sends the rest of the entry on the connection it kept.
  void goOn() {
    ASSERT_NO_FATAL_FAILURE(sendBlocks(_sent, kHeldSize));
    finish();
  }

 private:
  Json manifest() const {
    return {{"type", "manifest"},
            {"purpose", "standard"},
            {"entries", Json::array({Json{{"name", "held.bin"}, {"path", "held.bin"}, {"size", kHeldSize},
                                          {"kind", "file"}}})}};
  }

  void sendFrom(qint64 offset, qint64 until) {
    _raw->sendEncrypted({{"type", "entryStart"}, {"path", "held.bin"}, {"name", "held.bin"}, {"kind", "file"},
                         {"size", kHeldSize}, {"offset", offset}});
    sendBlocks(offset, until);
  }

  void sendBlocks(qint64 from, qint64 until) {
    for (qint64 at = from; at < until; at += 65'536) {
      _raw->sendData(_bytes.mid(at, std::min<qint64>(65'536, until - at)));
      ASSERT_EQ(_raw->nextReply(20s).value("type", ""), "dataAck");
    }
    _sent = until;
  }

  void finish() {
    const QByteArray digest = QCryptographicHash::hash(_bytes, QCryptographicHash::Sha256).toHex();
    _raw->sendEncrypted({{"type", "entryEnd"}, {"path", "held.bin"}, {"sha256", digest.toStdString()}});
    ASSERT_EQ(_raw->nextReply(60s).value("type", ""), "entryAck");
    _raw->sendEncrypted({{"type", "complete"}});
    ASSERT_EQ(_raw->nextReply(20s).value("type", ""), "completeAck");
  }

  quint16 _port;
  QString _id;
  QByteArray _bytes;
  std::unique_ptr<RawPeer> _raw;
  QString _token;
  qint64 _sent = 0;
};

class ReceivingApp : public ::testing::Test {
 protected:
  void SetUp() override {
    receiver.emplace(root.filePath(QStringLiteral("receiver")),
                     QStringList{QStringLiteral("--name"), QStringLiteral("Receiver"), QStringLiteral("app"),
                                 QStringLiteral("--auto-accept"), QStringLiteral("--hidden")});
    const auto started = receiver->waitForEvent("started");
    ASSERT_TRUE(started) << receiver->transcript().toStdString();
    port = started->value("port", quint16(0));
    ASSERT_NE(port, 0);
    receiveFolder = text(*started, "receiveFolder");
  }

  // The last state the receiver's history showed for a transfer.
  std::optional<QString> receivedState(const QString& id) const {
    std::optional<QString> state;
    for (const Json& line : receiver->events("history")) {
      if (text(line, "id") == id) state = text(line, "state");
    }
    return state;
  }

  bool waitForReceivedState(const QString& id, const QString& state) {
    return receiver->waitForEvent(
               "history",
               [&](const Json& line) { return text(line, "id") == id && text(line, "state") == state; }, 60s)
        .has_value();
  }

  // Another sender's transfer of a small file; true when it completed.
  bool otherSenderCompletes(const char* after) {
    const QString file = root.filePath(QStringLiteral("out/other.bin"));
    EXPECT_TRUE(peer_testing::writeFile(file, peer_testing::pseudoRandomBytes(50'000, 3)));
    QElapsedTimer clock;
    clock.start();
    PeerProcess other(root.filePath(QStringLiteral("other")),
                      {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("127.0.0.1:%1").arg(port),
                       QStringLiteral("--version"), QStringLiteral("6"), QStringLiteral("--transfer-id"),
                       QStringLiteral("other"), file});
    const auto accepted = other.waitForEvent("resumeToken", nullptr, 20s);
    if (accepted) {
      std::printf("[ figures  ] after a sender %s, the next sender's offer was accepted %lld ms after it started\n",
                  after, static_cast<long long>(clock.elapsed()));
    }
    EXPECT_TRUE(accepted) << other.transcript().toStdString();
    return other.waitForExit(60s) == 0;
  }

  QTemporaryDir root;
  std::optional<PeerProcess> receiver;
  quint16 port = 0;
  QString receiveFolder;
};

// The receiver on loopback as an in-process sender finds it.
NearbyPeer receiverAt(quint16 port) {
  NearbyPeer to;
  to.id = QStringLiteral("receiver");
  to.name = QStringLiteral("Receiver");
  to.address = QHostAddress::LocalHost;
  to.port = port;
  to.platform = QStringLiteral("linux");
  to.transferVersion = 6;
  to.capabilities = transfer_protocol::capabilities();
  return to;
}

TEST_F(ReceivingApp, ASenderThatBreaksOffHoldsNobodyAndResumesLater) {
  ScriptedSender held(port, QStringLiteral("held"));
  ASSERT_NO_FATAL_FAILURE(held.startAndStop(kSentBeforeTheBreak));
  held.breakOff();

  EXPECT_TRUE(otherSenderCompletes("broke off"));
  EXPECT_TRUE(waitForReceivedState(QStringLiteral("other"), QStringLiteral("complete")));

  ASSERT_NO_FATAL_FAILURE(held.resume());
  EXPECT_TRUE(waitForReceivedState(QStringLiteral("held"), QStringLiteral("complete")))
      << receiver->transcript().toStdString();
}

TEST_F(ReceivingApp, ASenderThatKeepsItsConnectionSilentHoldsNobodyAndFinishesLater) {
  ScriptedSender held(port, QStringLiteral("held"));
  ASSERT_NO_FATAL_FAILURE(held.startAndStop(kSentBeforeTheBreak));
  // Longer than a sender that sends ever leaves its receiver waiting.
  runFor(2s);

  EXPECT_TRUE(otherSenderCompletes("fell silent"));
  EXPECT_TRUE(waitForReceivedState(QStringLiteral("other"), QStringLiteral("complete")));
  EXPECT_EQ(receivedState(QStringLiteral("held")), QStringLiteral("transferring"));

  ASSERT_NO_FATAL_FAILURE(held.goOn());
  EXPECT_TRUE(waitForReceivedState(QStringLiteral("held"), QStringLiteral("complete")))
      << receiver->transcript().toStdString();
}

// Each transfer is offered on a new connection as soon as the last one was
// reported complete to its sender.
TEST_F(ReceivingApp, TransfersBackToBackAreAllTaken) {
  test_support::TransferPeer sender(QStringLiteral("Sender"));
  const NearbyPeer to = receiverAt(port);
  const QString file = test_support::makeFile(root.filePath(QStringLiteral("out/small.bin")), 2'000);
  constexpr int kTransfers = 100;
  int declined = 0;
  for (int i = 0; i < kTransfers; ++i) {
    const QString id = QStringLiteral("back-to-back-%1").arg(i);
    sender.sendTo(to, {test_support::fileEntry(file)}, id);
    const auto report = sender.finishOf(id);
    ASSERT_TRUE(report) << i;
    if (report->message == QStringLiteral("The recipient declined.")) ++declined;
    EXPECT_EQ(report->state, TransferState::complete) << i << ": " << report->message.value_or(QString()).toStdString();
  }
  std::printf("[ figures  ] %d of %d transfers sent back to back were declined\n", declined, kTransfers);
}

// True when the receiver closed the connection without another word.
bool closedUnanswered(RawPeer& raw) {
  try {
    const Json reply = raw.nextEncrypted(20s);
    ADD_FAILURE() << "answered " << reply.dump();
    return false;
  } catch (const TimeoutError&) {
    ADD_FAILURE() << "neither answered nor closed";
    return false;
  } catch (const std::runtime_error&) {
    return true;  // the end of the connection
  }
}

Json manifestOf(const Json& entries) { return {{"type", "manifest"}, {"purpose", "standard"}, {"entries", entries}}; }

Json entry(const char* name, qint64 size, const char* kind = "file") {
  return {{"name", name}, {"path", name}, {"size", size}, {"kind", kind}};
}

// A text larger than one data frame, or sizes whose total no count can hold,
// are refused with the manifest: nothing is accepted or recorded.
TEST_F(ReceivingApp, ManifestsDeclaringTooMuchAreRefusedBeforeAnythingIsHeld) {
  const qint64 half = qint64(1) << 62;
  struct Case {
    const char* id;
    qint64 version;
    Json manifest;
  };
  const Case cases[] = {
      {"text-beyond-a-frame", 6, manifestOf(Json::array({entry("t", 2'097'125, "text")}))},
      {"text-of-256-MiB", 6, manifestOf(Json::array({entry("t", qint64(256) << 20, "text")}))},
      {"sizes-overflowing", 6, manifestOf(Json::array({entry("a", half), entry("b", half)}))},
      {"legacy-sizes-overflowing", 3,
       {{"type", "manifest"},
        {"files", Json::array({Json{{"name", "a"}, {"size", half}}, Json{{"name", "b"}, {"size", half}}})}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto raw = RawPeer::connectTo(port);
    if (c.version == transfer_protocol::kLegacyVersion) {
      raw->sendJson({{"type", "offer"}, {"version", 3}, {"transferId", c.id}, {"senderId", "raw-sender"},
                     {"senderName", "Raw"}, {"publicKey", raw->publicKeyText().toStdString()}});
      raw->deriveKey(QString::fromStdString(raw->nextJson().at("publicKey").get<std::string>()));
      raw->sendEncrypted(c.manifest);
    } else {
      raw->offerV4(c.version, QString::fromLatin1(c.id), c.manifest);
    }
    EXPECT_TRUE(closedUnanswered(*raw));
    EXPECT_FALSE(receivedState(QString::fromLatin1(c.id)).has_value());
  }
  const peer_testing::ProcessUsage usage = peer_testing::processUsage(receiver->pid());
  std::printf("[ figures  ] receiver resident at most %lld KiB\n", static_cast<long long>(usage.peakResidentKiB));
  EXPECT_GT(usage.peakResidentKiB, 0);
#ifndef KV_UNDER_ASAN
  EXPECT_LT(usage.peakResidentKiB, 150 * 1024);
#endif
}

// The rest of a text comes in one data frame: a second one ends the session.
TEST_F(ReceivingApp, ATextInMoreThanOneFrameIsRefused) {
  auto raw = RawPeer::connectTo(port);
  raw->offerV4(6, QStringLiteral("split-text"), manifestOf(Json::array({entry("t", 10, "text")})));
  ASSERT_EQ(raw->nextReply(20s).value("type", ""), "accept");
  raw->sendEncrypted({{"type", "entryStart"}, {"path", "t"}, {"name", "t"}, {"kind", "text"}, {"size", 10},
                      {"offset", 0}});
  raw->sendData("12345");
  ASSERT_EQ(raw->nextReply(20s).value("type", ""), "dataAck");
  raw->sendData("67890");
  EXPECT_TRUE(closedUnanswered(*raw));
  EXPECT_EQ(receivedState(QStringLiteral("split-text")), QStringLiteral("transferring"));
}

// Direction controls in received names would make "invoice_\u202etxt.exe"
// show as ending in ".txt"; what is saved has "_" in their place.
TEST_F(ReceivingApp, DisguisedNamesAreSavedWithoutDirectionControls) {
  test_support::TransferPeer sender(QStringLiteral("Bob \u202egnp.exe"));
  const QString file =
      test_support::makeFile(root.filePath(QStringLiteral("out/invoice_\u202etxt.exe")), 1'000);
  const QString inFolder = test_support::makeFile(root.filePath(QStringLiteral("out/\u2067docs/a\u200f.txt")), 10);
  sender.sendTo(receiverAt(port),
                {test_support::fileEntry(file), test_support::folderEntry(QStringLiteral("\u2067docs")),
                 test_support::fileEntry(inFolder, QStringLiteral("\u2067docs/a\u200f.txt"))},
                QStringLiteral("disguised"));
  const auto report = sender.finishOf(QStringLiteral("disguised"));
  ASSERT_TRUE(report);
  ASSERT_EQ(report->state, TransferState::complete) << report->message.value_or(QString()).toStdString();
  EXPECT_EQ(test_support::readAll(receiveFolder + QStringLiteral("/invoice__txt.exe")), test_support::readAll(file));
  EXPECT_EQ(test_support::readAll(receiveFolder + QStringLiteral("/_docs/a_.txt")), test_support::readAll(inFolder));
  EXPECT_EQ(QDir(receiveFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList({QStringLiteral("_docs"), QStringLiteral("invoice__txt.exe")}));
}

}  // namespace
