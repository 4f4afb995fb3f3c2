// The engine against a hand-driven peer: silent peers, broken rules and
// frames no real peer sends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpSocket>
#include <QtEndian>

#include "embedding/testing/wait.h"
#include "services/sha256/sha256.h"
#include "tests/support/raw_peer.h"
#include "tests/support/await.h"
#include "tests/support/transfer_peer.h"

using namespace test_support;
using namespace std::chrono_literals;
using embedding::testing::runUntil;

namespace {

const QString kResumeText = QStringLiteral("The connection was lost. Open Kestrovane on the sender to resume.");

transfer_protocol::TransferTimings shortTimings() {
  transfer_protocol::TransferTimings t;
  t.offerReady = 300ms;
  t.accept = 600ms;  // outlasts the decision, as the protocol's own do
  t.response = 300ms;
  t.offer = 300ms;
  t.manifest = 300ms;
  t.decision = 300ms;
  t.keepAliveInterval = 100ms;
  t.retryDelays = {50ms, 100ms};
  t.resumeFailure = 300ms;
  return t;
}

Json entryJson(const std::string& path, qint64 size, const char* kind = "file") {
  return Json{{"name", path.substr(path.rfind('/') + 1)}, {"path", path}, {"size", size}, {"kind", kind}};
}

Json manifestOf(Json entries) {
  return Json{{"type", "manifest"}, {"purpose", "standard"}, {"entries", std::move(entries)}};
}

std::string digestOf(const QByteArray& bytes) { return sha256::sha256Bytes(bytes).toStdString(); }

QByteArray frameHeader(int type, quint32 length) {
  QByteArray header(5, '\0');
  header[0] = static_cast<char>(type);
  qToBigEndian<quint32>(length, header.data() + 1);
  return header;
}

// ---- the receiver ---------------------------------------------------------------

// A listening receiver and a raw sender connected to it.
struct RawToReceiver {
  TransferPeer receiver{QStringLiteral("Receiver"), shortTimings()};
  std::unique_ptr<RawPeer> raw;

  RawToReceiver() {
    receiver.listen();
    raw = RawPeer::connectTo(receiver.service->port());
  }

  // Offer, manifest and the receiver's accept.
  Json accepted(const QString& id, const Json& manifest, const std::optional<QString>& token = std::nullopt) {
    raw->offerV4(6, id, manifest, token);
    return raw->nextEncrypted();
  }
};

TEST(ReceiverWindows, SilentSendersAreDroppedAtEachStage) {
  {
    RawToReceiver t;  // says nothing at all
    EXPECT_TRUE(t.raw->closedWithin(5s));
  }
  {
    RawToReceiver t;  // offers, then sends no manifest
    t.raw->sendJson(Json{{"type", "offer"}, {"version", 6}, {"transferId", "quiet"}, {"senderId", "s"},
                         {"senderName", "S"}, {"publicKey", t.raw->publicKeyText().toStdString()}});
    EXPECT_EQ(t.raw->nextJson().at("type"), "offerReady");
    EXPECT_TRUE(t.raw->closedWithin(5s));
    EXPECT_TRUE(t.receiver.offers.isEmpty());
  }
  {
    RawToReceiver t;  // nobody decides
    t.receiver.answer = [](IncomingTransferSession&) {};
    t.raw->offerV4(6, QStringLiteral("undecided"), manifestOf(Json::array({entryJson("a", 1)})));
    EXPECT_EQ(t.raw->nextEncrypted(5s).at("type"), "decline");
    ASSERT_EQ(t.receiver.offers.size(), 1);
    EXPECT_TRUE(t.receiver.offers[0]->isDecided());
    EXPECT_FALSE(t.receiver.offers[0]->accept());  // too late
    EXPECT_TRUE(t.receiver.finishes.isEmpty());
  }
}

// A sender that goes while its offer waits for the decision withdraws it:
// the window closes then, not when its time runs out, and the session's
// owner hears of it once.
TEST(ReceiverWindows, AnOfferWhoseSenderWentIsWithdrawnAtOnce) {
  transfer_protocol::TransferTimings timings = shortTimings();
  timings.decision = 60s;
  TransferPeer receiver(QStringLiteral("Receiver"), timings);
  int closed = 0;
  receiver.answer = [&](IncomingTransferSession& session) { session.setOnDecisionWindowClosed([&] { ++closed; }); };
  receiver.listen();
  auto raw = RawPeer::connectTo(receiver.service->port());
  raw->offerV4(6, QStringLiteral("gone"), manifestOf(Json::array({entryJson("a", 1)})));
  ASSERT_TRUE(runUntil([&] { return receiver.offers.size() == 1; }));
  EXPECT_FALSE(receiver.offers[0]->isDecided());
  raw.reset();
  ASSERT_TRUE(runUntil([&] { return receiver.offers[0]->isDecided(); }, 5s));
  EXPECT_FALSE(receiver.offers[0]->accept());
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(QFileInfo::exists(receiver.resumeRoot() + "/gone"));
  EXPECT_TRUE(receiver.finishes.isEmpty());
}

// A sender that goes quiet in the data phase is dropped after the read limit:
// a V4 transfer then waits for its resume, a legacy one fails at once.
TEST(ReceiverWindows, ASenderSilentMidEntryIsDroppedAfterTheReadLimit) {
  transfer_protocol::TransferTimings timings = shortTimings();
  timings.dataPhase = 300ms;
  timings.resumeFailure = 10s;
  TransferPeer receiver(QStringLiteral("Receiver"), timings);
  receiver.listen();
  const Json manifest = manifestOf(Json::array({entryJson("f", 10)}));
  const Json start{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 10}, {"offset", 0}};

  auto quiet = RawPeer::connectTo(receiver.service->port());
  quiet->offerV4(6, QStringLiteral("quiet"), manifest);
  const Json accept = quiet->nextEncrypted();
  quiet->sendEncrypted(start);
  quiet->sendData("01234");
  EXPECT_EQ(quiet->nextReply().at("transferred"), 5);
  EXPECT_TRUE(quiet->closedWithin(3s));
  EXPECT_TRUE(receiver.finishes.isEmpty());

  // The next offer resumes from the bytes the quiet session left.
  auto resume = RawPeer::connectTo(receiver.service->port());
  resume->offerV4(6, QStringLiteral("quiet"), manifest, QString::fromStdString(accept.at("resumeToken")));
  EXPECT_EQ(resume->nextEncrypted().at("offsets"), Json({{"f", 5}}));
  ASSERT_EQ(receiver.offers.size(), 2);
  EXPECT_TRUE(receiver.offers[1]->details().isResume);
  Json rest = start;
  rest["offset"] = 5;
  resume->sendEncrypted(rest);
  resume->sendData("56789");
  EXPECT_EQ(resume->nextReply().at("transferred"), 10);
  resume->sendEncrypted(Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf("0123456789")}});
  EXPECT_EQ(resume->nextReply().at("type"), "entryAck");
  resume->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(resume->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("quiet")));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("quiet"))->state, TransferState::complete);

  auto legacy = RawPeer::connectTo(receiver.service->port());
  legacy->sendJson(Json{{"type", "offer"}, {"version", 3}, {"transferId", "old"}, {"senderId", "s"},
                        {"senderName", "S"}, {"publicKey", legacy->publicKeyText().toStdString()}});
  legacy->deriveKey(QString::fromStdString(legacy->nextJson().at("publicKey").get<std::string>()));
  legacy->sendEncrypted(Json{{"type", "manifest"}, {"files", Json::array({Json{{"name", "f"}, {"size", 10}}})}});
  ASSERT_EQ(legacy->nextEncrypted().at("type"), "accept");
  legacy->sendEncrypted(Json{{"type", "fileStart"}, {"name", "f"}, {"size", 10}});
  legacy->sendData("01234");
  EXPECT_EQ(legacy->nextReply().at("transferred"), 5);
  EXPECT_TRUE(legacy->closedWithin(3s));
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("old"), 1, 1s));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("old"))->state, TransferState::failed);
  EXPECT_EQ(receiver.finishOf(QStringLiteral("old"))->message, QStringLiteral("The connection was lost."));
}

// After a file's last byte the sender may still be reading its digest of the
// whole file; the receiver waits for that at a slow disk's pace, then drops it.
TEST(ReceiverWindows, AfterAFilesLastByteTheSenderHasTimeForItsDigest) {
  transfer_protocol::TransferTimings timings = shortTimings();
  timings.dataPhase = 300ms;
  timings.slowestDigestBytesPerSecond = 10;  // 1 s more for the 10-byte file
  timings.resumeFailure = 10s;
  TransferPeer receiver(QStringLiteral("Receiver"), timings);
  receiver.listen();
  const Json manifest = manifestOf(Json::array({entryJson("f", 10)}));
  const Json start{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 10}, {"offset", 0}};

  auto slow = RawPeer::connectTo(receiver.service->port());
  slow->offerV4(6, QStringLiteral("slow"), manifest);
  slow->nextEncrypted();
  slow->sendEncrypted(start);
  slow->sendData("0123456789");
  EXPECT_EQ(slow->nextReply().at("transferred"), 10);
  EXPECT_FALSE(slow->closedWithin(700ms));  // beyond the plain read limit
  slow->sendEncrypted(Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf("0123456789")}});
  EXPECT_EQ(slow->nextReply().at("type"), "entryAck");
  slow->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(slow->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(receiver.waitForFinish(QStringLiteral("slow")));
  EXPECT_EQ(receiver.finishOf(QStringLiteral("slow"))->state, TransferState::complete);

  auto gone = RawPeer::connectTo(receiver.service->port());
  gone->offerV4(6, QStringLiteral("gone"), manifest);
  gone->nextEncrypted();
  gone->sendEncrypted(start);
  gone->sendData("0123456789");
  EXPECT_EQ(gone->nextReply().at("transferred"), 10);
  EXPECT_TRUE(gone->closedWithin(4s));  // the allowance has its end too
}

TEST(ReceiverChecks, RefusedOffersAndManifestsNeverReachTheController) {
  Json many = Json::array();
  for (int i = 0; i < 5001; ++i) {
    many.push_back(entryJson("f" + std::to_string(i), 1));
  }
  const Json manifests[] = {
      manifestOf(many),
      manifestOf(Json::array({entryJson("a/b", 1), entryJson("a\\b", 1)})),
      manifestOf(Json::array({entryJson("../outside", 1)})),
      manifestOf(Json::array({entryJson("/etc/passwd", 1)})),
      Json{{"type", "manifest"}, {"purpose", "everything"}, {"entries", Json::array({entryJson("a", 1)})}},
  };
  for (const Json& manifest : manifests) {
    RawToReceiver t;
    t.raw->offerV4(6, QStringLiteral("refused"), manifest);
    EXPECT_TRUE(t.raw->closedWithin(5s));
    EXPECT_TRUE(t.receiver.offers.isEmpty());
  }
  for (const Json& offer : {Json{{"type", "offer"}, {"version", 7}}, Json{{"type", "offer"}, {"version", "5"}},
                            Json{{"type", "hello"}, {"version", 6}}}) {
    RawToReceiver t;
    t.raw->sendJson(offer);
    EXPECT_TRUE(t.raw->closedWithin(5s)) << offer.dump();
  }
}

TEST(ReceiverChecks, BadFramesCloseTheConnectionBeforeAnyOffer) {
  TransferPeer receiver(QStringLiteral("Receiver"), shortTimings());
  receiver.listen();
  const QByteArray streams[] = {
      frameHeader(3, 2'097'153),                  // announced beyond the limit
      frameHeader(4, 3) + QByteArray("{}}"),      // unknown type, whole frame there
      frameHeader(3, 2) + QByteArray("{}"),       // data where the offer belongs
      frameHeader(1, 5) + QByteArray("[1,2]"),    // JSON, but no object
  };
  for (const QByteArray& bytes : streams) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, receiver.service->port());
    ASSERT_TRUE(socket.waitForConnected(5000));
    socket.write(bytes);
    EXPECT_TRUE(runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5s));
  }
  EXPECT_TRUE(receiver.offers.isEmpty());
}

// Before a key is agreed a stranger gets little: a first frame of 64 KiB at
// most (refused at its header), and a place among the last few connections in
// their handshake. A manifest after the offer may use the whole frame limit.
TEST(ReceiverChecks, StrangersGetASmallFirstFrameAndFewHandshakes) {
  TransferPeer receiver(QStringLiteral("Receiver"));  // the protocol's own waits
  receiver.listen();
  const auto connected = [&] {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, receiver.service->port());
    // The loop runs meanwhile, so the receiver accepts as they come.
    EXPECT_TRUE(runUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }, 5s));
    return socket;
  };
  const auto closed = [](QTcpSocket& socket) {
    return runUntil([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 2s);
  };
  {
    auto socket = connected();
    socket->write(frameHeader(1, 65'537));
    EXPECT_TRUE(closed(*socket));
  }
  {
    // The protocol's own waits: a slow run must not time the manifest out.
    auto raw = RawPeer::connectTo(receiver.service->port());
    Json offer{{"type", "offer"}, {"version", 6}, {"transferId", "padded"}, {"senderId", "s"}, {"senderName", "S"},
               {"publicKey", raw->publicKeyText().toStdString()}, {"capabilities", Json::array()}, {"padding", ""}};
    offer["padding"] = std::string(65'536 - offer.dump().size(), 'p');
    ASSERT_EQ(offer.dump().size(), 65'536u);
    raw->sendJson(offer);
    raw->deriveKey(QString::fromStdString(raw->nextJson().at("publicKey").get<std::string>()));
    Json entries = Json::array();
    for (int i = 0; i < 1000; ++i) {
      entries.push_back(entryJson("folder/" + std::string(100, 'e') + std::to_string(i), 1));
    }
    raw->sendEncrypted(manifestOf(entries));
    EXPECT_EQ(raw->nextEncrypted().at("type"), "accept");
  }
  std::vector<std::unique_ptr<QTcpSocket>> silent;
  for (qsizetype i = 0; i <= transfer_protocol::kMaxHandshakes; ++i) {
    silent.push_back(connected());
  }
  EXPECT_TRUE(closed(*silent.front()));
  embedding::testing::runFor(100ms);
  for (std::size_t i = 1; i < silent.size(); ++i) {
    EXPECT_EQ(silent[i]->state(), QAbstractSocket::ConnectedState) << i;
  }
}

// Each script breaks a rule of the data phase; the receiver closes and, with
// nobody resuming, reports the broken transfer once.
TEST(ReceiverChecks, DataPhaseViolationsEndInTheResumeReport) {
  const QByteArray five("12345");
  struct Script {
    const char* name;
    std::function<void(RawPeer&)> run;
  };
  const Script scripts[] = {
      {"data after a folder start",
       [](RawPeer& raw) {
         raw.sendEncrypted(Json{{"type", "entryStart"}, {"path", "dir"}, {"name", "dir"}, {"kind", "directory"},
                                {"size", 0}, {"offset", 0}});
         raw.sendData("x");
       }},
      {"two starts without an end",
       [](RawPeer& raw) {
         for (int i = 0; i < 2; ++i) {
           raw.sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"},
                                  {"size", 5}, {"offset", 0}});
         }
       }},
      {"a start that does not match the manifest",
       [](RawPeer& raw) {
         raw.sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"},
                                {"size", 6}, {"offset", 0}});
       }},
      {"more data than declared",
       [&](RawPeer& raw) {
         raw.sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"},
                                {"size", 5}, {"offset", 0}});
         raw.sendData(five + "6");
       }},
      {"complete while an entry is missing",
       [](RawPeer& raw) { raw.sendEncrypted(Json{{"type", "complete"}}); }},
      {"an unknown frame type",
       [](RawPeer& raw) { raw.sendRawFrame(4, "{}"); }},
      {"a frame beyond the size limit",
       [](RawPeer& raw) { raw.sendRawFrame(3, QByteArray(2'097'153, 'x')); }},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    RawToReceiver t;
    const Json accept =
        t.accepted(QStringLiteral("broken"), manifestOf(Json::array({entryJson("dir", 0, "directory"), entryJson("f", 5)})));
    ASSERT_EQ(accept.at("type"), "accept") << script.name;
    script.run(*t.raw);
    EXPECT_TRUE(t.raw->closedWithin(5s)) << script.name;
    ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("broken"), 1, 5s)) << script.name;
    EXPECT_EQ(t.receiver.finishOf(QStringLiteral("broken"))->message, kResumeText) << script.name;
  }
}

TEST(ReceiverChecks, AnEntryFailingVerificationLosesItsPartFile) {
  RawToReceiver t;
  const Json accept = t.accepted(QStringLiteral("digest"), manifestOf(Json::array({entryJson("f", 5)})));
  const QString token = QString::fromStdString(accept.at("resumeToken").get<std::string>());
  t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 5},
                            {"offset", 0}});
  t.raw->sendData("12345");
  EXPECT_EQ(t.raw->nextReply().at("type"), "dataAck");
  t.raw->sendEncrypted(Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf("54321")}});
  EXPECT_TRUE(t.raw->closedWithin(5s));

  // The resume offers offset 0 for that entry.
  t.raw = RawPeer::connectTo(t.receiver.service->port());
  const Json again = t.accepted(QStringLiteral("digest"), manifestOf(Json::array({entryJson("f", 5)})), token);
  EXPECT_EQ(again.at("offsets"), Json({{"f", 0}}));
  EXPECT_EQ(again.at("resumeToken"), token.toStdString());
}

// Files may grow to `bytes` while it lives; a write beyond fails (instead of
// raising SIGXFSZ).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &_saved);
    _handler = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, _saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &_saved);
    ::signal(SIGXFSZ, _handler);
  }

 private:
  rlimit _saved{};
  sighandler_t _handler;
};

// An accepted transfer of one file "f" of 7 bytes, its entry started; then
// the offsets a resume of it is granted on a new connection.
struct SevenBytesStarted : RawToReceiver {
  explicit SevenBytesStarted(const QString& id) : id(id) {
    const Json accept = accepted(id, manifest());
    EXPECT_EQ(accept.at("type"), "accept");
    token = QString::fromStdString(accept.value("resumeToken", std::string()));
    raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 7},
                            {"offset", 0}});
  }
  static Json manifest() { return manifestOf(Json::array({entryJson("f", 7)})); }
  Json resumedOffsets() {
    raw = RawPeer::connectTo(receiver.service->port());
    return accepted(id, manifest(), token).at("offsets");
  }

  QString id;
  QString token;
};

// A block the part file does not take ends the phase before anything after
// it is acknowledged, and the resume starts from what the file holds.
TEST(ReceiverChecks, ABlockThatCannotBeWrittenEndsThePhase) {
  struct Case {
    const char* name;
    std::function<void(RawPeer&)> next;  // what follows the block that fails
  };
  const Case cases[] = {
      {"another block", [](RawPeer& raw) { raw.sendData("67"); }},
      {"the entry's end",
       [](RawPeer& raw) {
         raw.sendEncrypted(Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf("1234567")}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SevenBytesStarted t(QStringLiteral("full"));
    {
      const FileSizeLimit full(3);
      t.raw->sendData("12345");
      EXPECT_EQ(t.raw->nextReply().at("type"), "dataAck");
      c.next(*t.raw);
      EXPECT_TRUE(t.raw->closedWithin(5s));
    }
    EXPECT_EQ(t.resumedOffsets(), Json({{"f", 3}}));
  }
}

// A block's acknowledgement goes before the block is opened (its length is
// known from its size); one that does not open still ends the phase before
// anything after it is written, and the resume starts from what the file holds.
TEST(ReceiverChecks, ABlockThatDoesNotOpenEndsThePhase) {
  struct Case {
    const char* name;
    QByteArray payload;
    bool acknowledged;
  };
  const Case cases[] = {
      {"a seal that does not hold", QByteArray(12 + 5 + 16, 'x'), true},
      {"shorter than any seal", QByteArray(27, 'x'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SevenBytesStarted t(QStringLiteral("forged"));
    t.raw->sendData("12");
    EXPECT_EQ(t.raw->nextReply().at("transferred"), 2);
    t.raw->sendRawFrame(3, c.payload);
    if (c.acknowledged) {
      EXPECT_EQ(t.raw->nextReply().at("transferred"), 7);
    }
    t.raw->sendData("67");
    EXPECT_TRUE(t.raw->closedWithin(5s));
    EXPECT_EQ(t.resumedOffsets(), Json({{"f", 2}}));
  }
}

// Each acknowledgement counts exactly the blocks before it, whatever their
// sizes and across entries, and the files hold every byte in order.
TEST(ReceiverChecks, BlocksOfChangingSizesAreEachAcknowledgedExactly) {
  RawToReceiver t;
  const Json accept = t.accepted(QStringLiteral("sizes"), manifestOf(Json::array({entryJson("a", 12), entryJson("b", 6)})));
  ASSERT_EQ(accept.at("type"), "accept");
  struct Entry {
    const char* path;
    std::vector<int> blocks;
  };
  const Entry entries[] = {{"a", {3, 3, 5, 1}}, {"b", {3, 3}}};
  qint64 total = 0;
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.path);
    qint64 size = 0;
    for (const int length : entry.blocks) size += length;
    t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", entry.path}, {"name", entry.path}, {"kind", "file"},
                              {"size", size}, {"offset", 0}});
    QByteArray content;
    for (const int length : entry.blocks) {
      const QByteArray block(length, static_cast<char>('a' + content.size()));
      content += block;
      total += length;
      t.raw->sendData(block);
      EXPECT_EQ(t.raw->nextReply(), (Json{{"type", "dataAck"}, {"path", entry.path}, {"transferred", total},
                                          {"entryTransferred", content.size()}}));
    }
    t.raw->sendEncrypted(Json{{"type", "entryEnd"}, {"path", entry.path}, {"sha256", digestOf(content)}});
    EXPECT_EQ(t.raw->nextReply().at("type"), "entryAck");
  }
  t.raw->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(t.raw->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("sizes")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("sizes"))->state, TransferState::complete);
}

TEST(ReceiverChecks, AResumeCountsTheHeldBytesFirst) {
  RawToReceiver t;
  const Json manifest = manifestOf(Json::array({entryJson("f", 5000)}));
  const Json accept = t.accepted(QStringLiteral("resumed"), manifest);
  const QString token = QString::fromStdString(accept.at("resumeToken").get<std::string>());
  t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 5000},
                            {"offset", 0}});
  t.raw->sendData(QByteArray(1000, 'a'));
  EXPECT_EQ(t.raw->nextReply().at("transferred"), 1000);
  t.raw.reset();
  embedding::testing::runFor(100ms);
  t.receiver.progress.clear();

  t.raw = RawPeer::connectTo(t.receiver.service->port());
  const Json again = t.accepted(QStringLiteral("resumed"), manifest, token);
  EXPECT_EQ(again.at("offsets"), Json({{"f", 1000}}));
  EXPECT_TRUE(runUntil([&] { return !t.receiver.progress.isEmpty(); }));
  EXPECT_EQ(t.receiver.progress.first().second, 1000);
  t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 5000},
                            {"offset", 1000}});
  t.raw->sendData(QByteArray(4000, 'b'));
  const Json ack = t.raw->nextReply();
  EXPECT_EQ(ack, (Json{{"type", "dataAck"}, {"path", "f"}, {"transferred", 5000}, {"entryTransferred", 5000}}));
  t.raw->sendEncrypted(
      Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf(QByteArray(1000, 'a') + QByteArray(4000, 'b'))}});
  EXPECT_EQ(t.raw->nextReply().at("type"), "entryAck");
  t.raw->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(t.raw->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("resumed")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("resumed"))->state, TransferState::complete);
}

// A session of a transfer that stays connected after a newer one took the
// transfer over is closed at that takeover: none of its late blocks reaches
// the part file, or the file the newer session published, and the transfer
// ends once.
TEST(ReceiverChecks, AStaleSessionCannotWriteAfterItsTransferWasTakenOver) {
  RawToReceiver t;
  constexpr qint64 kBlock = 65'536;
  constexpr qint64 kSize = 16 * kBlock;
  QByteArray content(kSize, Qt::Uninitialized);
  for (qint64 i = 0; i < kSize; ++i) content[i] = static_cast<char>(i * 31 + i / kBlock);
  const Json manifest = manifestOf(Json::array({entryJson("big.bin", kSize)}));
  const Json start{{"type", "entryStart"}, {"path", "big.bin"}, {"name", "big.bin"}, {"kind", "file"},
                   {"size", kSize}, {"offset", 0}};
  const Json accept = t.accepted(QStringLiteral("taken"), manifest);
  t.raw->sendEncrypted(start);
  for (int i = 0; i < 2; ++i) {
    t.raw->sendData(content.mid(i * kBlock, kBlock));
    EXPECT_EQ(t.raw->nextReply().at("transferred"), (i + 1) * kBlock);
  }

  // Session B resumes the same id and completes while A stays connected.
  auto newer = RawPeer::connectTo(t.receiver.service->port());
  newer->offerV4(6, QStringLiteral("taken"), manifest, QString::fromStdString(accept.at("resumeToken")));
  EXPECT_EQ(newer->nextEncrypted().at("offsets"), Json({{"big.bin", 2 * kBlock}}));
  Json rest = start;
  rest["offset"] = 2 * kBlock;
  newer->sendEncrypted(rest);
  for (qint64 at = 2 * kBlock; at < kSize; at += kBlock) {
    newer->sendData(content.mid(at, kBlock));
    EXPECT_EQ(newer->nextReply().at("transferred"), at + kBlock);
  }
  newer->sendEncrypted(Json{{"type", "entryEnd"}, {"path", "big.bin"}, {"sha256", digestOf(content)}});
  EXPECT_EQ(newer->nextReply().at("type"), "entryAck");
  newer->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(newer->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("taken")));

  // A sends on; nothing of it is taken.
  for (int i = 2; i < 6; ++i) {
    t.raw->sendData(content.mid(i * kBlock, kBlock));
  }
  EXPECT_TRUE(t.raw->closedWithin(2s));
  t.raw.reset();
  embedding::testing::runFor(600ms);  // twice the resume-failure delay
  const QString published = t.receiver.host.receiveFolder() + QStringLiteral("/big.bin");
  EXPECT_EQ(QFileInfo(published).size(), kSize);
  EXPECT_TRUE(readAll(published) == content);
  EXPECT_EQ(t.receiver.finishCount(QStringLiteral("taken")), 1);
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("taken"))->state, TransferState::complete);
}

// ---- the sender ------------------------------------------------------------------

// A sender towards a raw receiver; each connection is scripted by the test.
struct SenderToRaw {
  TransferPeer sender;
  RawServer server;
  QList<ShareFile> entries;
  std::vector<std::unique_ptr<RawPeer>> held;  // kept open, silent
  QByteArray recipientKey;  // the key the device was discovered with; none known when empty

  explicit SenderToRaw(transfer_protocol::TransferTimings timings = shortTimings())
      : sender(QStringLiteral("Sender"), timings) {
    entries = {fileEntry(makeFile(sender.path(QStringLiteral("f")), 10))};
  }

  NearbyPeer peer(qint64 version = 6) const {
    NearbyPeer p;
    p.address = QHostAddress::LocalHost;
    p.port = server.port();
    p.publicKey = recipientKey;
    p.transferVersion = version;
    p.capabilities = transfer_protocol::capabilities();
    return p;
  }

  // Runs the send while `attempt` scripts each connection; gives the end report.
  FinishReport run(const std::function<void(RawPeer&, int attempt)>& attempt, int connections = 3,
                   qint64 version = 6) {
    QCoro::Task<void> sending = sender.service->sendFiles(entries, peer(version), TransferPurpose::standard,
                                                          std::nullopt, QStringLiteral("t"));
    for (int i = 0; i < connections; ++i) {
      std::unique_ptr<RawPeer> raw = server.accept();
      if (!raw) {
        ADD_FAILURE() << "attempt " << i << " did not connect";
        break;
      }
      try {
        attempt(*raw, i);
      } catch (const std::exception& error) {
        ADD_FAILURE() << "attempt " << i << ": " << error.what();
      }
      held.push_back(std::move(raw));
    }
    await(std::move(sending));
    EXPECT_FALSE(server.accept(200ms)) << "one attempt too many";
    return sender.finishOf(QStringLiteral("t")).value_or(FinishReport{});
  }
};

// Answers the offer and, when the version matches, reads the manifest.
void answerOffer(RawPeer& raw, qint64 echoedVersion) {
  const Json offer = raw.nextJson();
  raw.sendJson(Json{{"type", "offerReady"}, {"version", echoedVersion}, {"publicKey", raw.publicKeyText().toStdString()},
                    {"capabilities", Json::array()}});
  raw.deriveKey(QString::fromStdString(offer.at("publicKey").get<std::string>()));
  if (offer.at("version") == echoedVersion) {
    raw.nextEncrypted();
  }
}

// A recipient that never answers the manifest was asked the whole decision
// window: that is a decline, not a reason to ask again.
TEST(SenderWindows, SilentRecipientsTimeOutInEachAttempt) {
  struct Stage {
    const char* name;
    std::function<void(RawPeer&)> script;
    TransferState state;
    QString message;
    int connections;
  };
  const QString unanswered = QStringLiteral("The other device did not respond.");
  const Stage stages[] = {
      {"no offerReady", [](RawPeer&) {}, TransferState::failed, unanswered, 3},
      {"no accept", [](RawPeer& raw) { answerOffer(raw, 6); }, TransferState::cancelled,
       QStringLiteral("The recipient declined."), 1},
      {"no acknowledgement",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "accept"}, {"resumeToken", "tok"}});
         raw.nextEncrypted();  // entryStart
       },
       TransferState::failed, unanswered, 3},
  };
  for (const Stage& stage : stages) {
    SCOPED_TRACE(stage.name);
    SenderToRaw t;
    const FinishReport report = t.run([&](RawPeer& raw, int) { stage.script(raw); }, stage.connections);
    EXPECT_EQ(report.state, stage.state) << stage.name;
    EXPECT_EQ(report.message, stage.message) << stage.name;
  }
}

// A recipient of another make that grants the protocol's whole 120 s for the
// decision, and declines at its end or never answers, is asked once. Both
// waits are shortened by the same amount, so the sender's wait outlasts the
// recipient's by as much as it does unshortened.
TEST(SenderWindows, ARecipientThatWaitsTheWholeWindowIsAskedOnce) {
  const std::chrono::milliseconds window = 600ms;
  const std::chrono::milliseconds cut = std::chrono::milliseconds(120'000) - window;
  transfer_protocol::TransferTimings timings = shortTimings();
  timings.accept = transfer_protocol::TransferTimings{}.accept - cut;
  for (const bool declines : {true, false}) {
    SCOPED_TRACE(declines ? "declines at the end of the window" : "never answers");
    SenderToRaw t(timings);
    const FinishReport report = t.run(
        [&](RawPeer& raw, int) {
          answerOffer(raw, 6);
          if (declines) {
            embedding::testing::runFor(window);
            raw.sendEncrypted(Json{{"type", "decline"}});
          }
        },
        1);
    EXPECT_EQ(report.state, TransferState::cancelled);
    EXPECT_EQ(report.message, QStringLiteral("The recipient declined."));
  }
}

// A publish that outlasts the sender's wait is covered by keep-alives.
TEST(SenderWindows, KeepAlivesHoldTheWaitOpen) {
  transfer_protocol::TransferTimings impatient = shortTimings();
  impatient.response = 1s;  // ten keep-alives' room, for a loaded machine
  TransferPeer sender(QStringLiteral("Sender"), impatient);
  TransferPeer receiver(QStringLiteral("Receiver"), shortTimings());  // keep-alive every 100 ms
  receiver.host.publishDelay = 3s;
  receiver.listen();
  sender.send(receiver, 6, {fileEntry(makeFile(sender.path(QStringLiteral("f")), 10))}, QStringLiteral("slow"));
  EXPECT_EQ(sender.finishOf(QStringLiteral("slow"))->state, TransferState::complete);
  EXPECT_EQ(receiver.offers.size(), 1);
}

// A recipient that answers with another key than the one the device was
// discovered with is someone else: no manifest goes to it, and it is not
// asked again.
TEST(SenderChecks, AnotherKeyThanTheDevicesEndsTheSendAtOnce) {
  for (const qint64 version : {3, 6}) {
    SCOPED_TRACE(version);
    SenderToRaw t;
    t.recipientKey = QByteArray(65, '\x04');  // the device's, not the raw peer's
    const FinishReport report = t.run(
        [&](RawPeer& raw, int) {
          const Json offer = raw.nextJson();
          Json ready{{"type", "offerReady"}, {"publicKey", raw.publicKeyText().toStdString()}};
          if (version > 3) {
            ready["version"] = version;
            ready["capabilities"] = Json::array();
          }
          raw.sendJson(ready);
          EXPECT_TRUE(raw.closedWithin(5s));
        },
        1, version);
    EXPECT_EQ(report.state, TransferState::failed);
    EXPECT_EQ(report.message, QStringLiteral("The transfer could not be completed."));
    EXPECT_TRUE(t.sender.codes.isEmpty()) << "no key was agreed";
  }
}

TEST(SenderChecks, WrongAnswersFailEachAttempt) {
  struct Case {
    const char* name;
    std::function<void(RawPeer&)> script;
    int connections = 3;
    TransferState state = TransferState::failed;
    QString message = QStringLiteral("The transfer could not be completed.");
  };
  const Case cases[] = {
      {"a keep-alive instead of the accept",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "keepAlive"}, {"stage", "saving"}});
       },
       1, TransferState::cancelled, QStringLiteral("The recipient declined.")},
      {"a cancel instead of an acknowledgement",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "accept"}, {"resumeToken", "tok"}});
         raw.nextEncrypted();  // entryStart
         raw.sendEncrypted(Json{{"type", "cancel"}});
       },
       1, TransferState::cancelled, QStringLiteral("Transfer cancelled.")},
      {"an acknowledgement of other bytes",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "accept"}, {"resumeToken", "tok"}});
         raw.nextEncrypted();  // entryStart
         raw.sendEncrypted(Json{{"type", "dataAck"}, {"path", "f"}, {"transferred", 9}, {"entryTransferred", 9}});
       }},
      {"offerReady echoing another version", [](RawPeer& raw) { answerOffer(raw, 5); }},
      {"a resume offset beyond the entry",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "accept"}, {"resumeToken", "tok"}, {"offsets", {{"f", 11}}}});
       }},
      {"an empty resume token",
       [](RawPeer& raw) {
         answerOffer(raw, 6);
         raw.sendEncrypted(Json{{"type", "accept"}, {"resumeToken", ""}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SenderToRaw t;
    const FinishReport report = t.run([&](RawPeer& raw, int) { c.script(raw); }, c.connections);
    EXPECT_EQ(report.state, c.state) << c.name;
    EXPECT_EQ(report.message, c.message) << c.name;
  }
}

}  // namespace

namespace {

// A resume can arrive while the receiver still runs the session it replaces
// (the sender noticed the break first). That old session ends as the resume
// is accepted; the running resume keeps its state and is not reported broken.
TEST(ReceiverChecks, AnOldSessionEndingDuringItsResumeLeavesTheResumeAlone) {
  RawToReceiver t;
  const Json manifest = manifestOf(Json::array({entryJson("f", 10)}));
  const Json accept = t.accepted(QStringLiteral("overlap"), manifest);
  const QString token = QString::fromStdString(accept.at("resumeToken").get<std::string>());
  t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 10},
                            {"offset", 0}});
  t.raw->sendData("01234");
  EXPECT_EQ(t.raw->nextReply().at("transferred"), 5);

  std::unique_ptr<RawPeer> resume = RawPeer::connectTo(t.receiver.service->port());
  resume->offerV4(6, QStringLiteral("overlap"), manifest, token);
  EXPECT_EQ(resume->nextEncrypted().at("offsets"), Json({{"f", 5}}));
  t.raw.reset();
  embedding::testing::runFor(600ms);  // twice the resume-failure delay
  EXPECT_TRUE(t.receiver.finishes.isEmpty());

  await(t.receiver.service->cancelActiveTransfer());
  EXPECT_EQ(resume->nextReply().at("type"), "cancel");
}

}  // namespace

namespace {

// A service that goes away mid-transfer leaves nothing running behind it.
TEST(ServiceLifetime, ADestroyedSenderMakesNoFurtherAttempt) {
  SenderToRaw t;
  QCoro::Task<void> sending =
      t.sender.service->sendFiles(t.entries, t.peer(), TransferPurpose::standard, std::nullopt, QStringLiteral("t"));
  std::unique_ptr<RawPeer> raw = t.server.accept();
  ASSERT_TRUE(raw);
  raw->nextJson();  // the offer
  t.sender.service.reset();
  raw.reset();  // the attempt fails now
  await(std::move(sending));
  EXPECT_FALSE(t.server.accept(500ms)) << "an attempt after the service was destroyed";
  EXPECT_TRUE(t.sender.finishes.isEmpty());
}

// Disposed or destroyed in the middle of an entry, a receiver ends that
// session and reports nothing, not even the broken transfer later.
TEST(ServiceLifetime, AReceiverGoneMidEntryStaysSilent) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "disposed");
    RawToReceiver t;
    ASSERT_EQ(t.accepted(QStringLiteral("gone"), manifestOf(Json::array({entryJson("f", 10)}))).at("type"), "accept");
    t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"}, {"size", 10},
                              {"offset", 0}});
    t.raw->sendData("01234");
    EXPECT_EQ(t.raw->nextReply().at("transferred"), 5);
    if (destroy) {
      t.receiver.service.reset();
    } else {
      await(t.receiver.service->dispose());
      EXPECT_EQ(t.raw->nextReply().at("type"), "cancel");
    }
    t.raw->sendData("56789");
    EXPECT_TRUE(t.raw->closedWithin(5s));
    embedding::testing::runFor(700ms);  // beyond the resume-failure delay
    EXPECT_TRUE(t.receiver.finishes.isEmpty());
  }
}

}  // namespace

namespace {

using Keys = std::vector<std::string>;

// The message read last came as compact JSON with exactly `keys`, in order.
void expectWire(const RawPeer& raw, const Json& message, const Keys& keys) {
  Keys actual;
  for (auto it = message.begin(); it != message.end(); ++it) {
    actual.push_back(it.key());
  }
  EXPECT_EQ(actual, keys) << raw.lastText().toStdString();
  EXPECT_EQ(QByteArray::fromStdString(message.dump()), raw.lastText());
}

TEST(WireFormat, TheSenderWritesEachMessageCompactWithItsKeysInOrder) {
  for (const qint64 version : {3, 6}) {
    SCOPED_TRACE(version);
    const bool v4 = version == 6;
    SenderToRaw t;
    if (v4) {
      t.entries = {folderEntry(QStringLiteral("dir")),
                   fileEntry(makeFile(t.sender.path(QStringLiteral("dir/e")), 0), QStringLiteral("dir/e")),
                   textEntry(QStringLiteral("hi"))};
    } else {
      t.entries = {fileEntry(makeFile(t.sender.path(QStringLiteral("e")), 0))};
    }
    QCoro::Task<void> sending = t.sender.service->sendFiles(
        t.entries, t.peer(version), TransferPurpose::standard,
        v4 ? std::optional<QString>(QStringLiteral("old")) : std::nullopt, QStringLiteral("t"));
    const std::unique_ptr<RawPeer> raw = t.server.accept();
    ASSERT_TRUE(raw);

    const Json offer = raw->nextJson();
    expectWire(*raw, offer,
               v4 ? Keys{"type", "version", "transferId", "senderId", "senderName", "publicKey", "capabilities",
                         "resumeToken"}
                  : Keys{"type", "version", "transferId", "senderId", "senderName", "publicKey"});
    EXPECT_EQ(offer.at("version"), version);
    Json ready = Json{{"type", "offerReady"}};
    if (v4) {
      ready["version"] = version;
    }
    ready["publicKey"] = raw->publicKeyText().toStdString();
    raw->sendJson(ready);
    raw->deriveKey(QString::fromStdString(offer.at("publicKey").get<std::string>()));

    const Json manifest = raw->nextEncrypted();
    expectWire(*raw, manifest, v4 ? Keys{"type", "purpose", "entries"} : Keys{"type", "files"});
    for (const Json& entry : manifest.at(v4 ? "entries" : "files")) {
      Keys keys;
      for (auto it = entry.begin(); it != entry.end(); ++it) {
        keys.push_back(it.key());
      }
      EXPECT_EQ(keys, (Keys{"name", "path", "size", "kind"}));
    }
    if (v4) {
      raw->sendEncrypted(Json{{"type", "accept"}, {"resumeToken", "tok"}, {"offsets", Json::object()},
                              {"completed", Json::array()}});
      for (const Json& entry : manifest.at("entries")) {
        const Json start = raw->nextEncrypted();
        expectWire(*raw, start, {"type", "path", "name", "kind", "size", "offset"});
        if (entry.at("kind") == "text") {
          EXPECT_EQ(raw->nextData(), QByteArray("hi"));
          raw->sendEncrypted(Json{{"type", "dataAck"}, {"path", entry.at("path")}, {"transferred", 2},
                                  {"entryTransferred", 2}});
        }
        const Json end = raw->nextEncrypted();
        expectWire(*raw, end, {"type", "path", "sha256"});
        raw->sendEncrypted(Json{{"type", "entryAck"}, {"path", end.at("path")}, {"sha256", end.at("sha256")}});
      }
    } else {
      raw->sendEncrypted(Json{{"type", "accept"}});
      expectWire(*raw, raw->nextEncrypted(), {"type", "name", "size"});
      expectWire(*raw, raw->nextEncrypted(), {"type"});  // fileEnd
    }
    const Json complete = raw->nextEncrypted();
    expectWire(*raw, complete, {"type"});
    EXPECT_EQ(complete.at("type"), "complete");
    raw->sendEncrypted(Json{{"type", "completeAck"}});
    await(std::move(sending));
    EXPECT_EQ(t.sender.finishOf(QStringLiteral("t")).value_or(FinishReport{}).state, TransferState::complete);
  }
}

// Every publish that outlasts the keep-alive interval is covered by
// keep-alives, a later entry's as well as the first, and the entry's
// acknowledgement follows only once the entry is in place.
TEST(WireFormat, EachSlowPublishIsCoveredByKeepAlivesBeforeItsAcknowledgement) {
  RawToReceiver t;
  t.receiver.host.publishDelay = 300ms;  // the keep-alive comes every 100 ms
  t.raw->sendJson(Json{{"type", "offer"}, {"version", 6}, {"transferId", "k"}, {"senderId", "s"},
                       {"senderName", "S"}, {"publicKey", t.raw->publicKeyText().toStdString()},
                       {"capabilities", Json::array()}});
  t.raw->deriveKey(QString::fromStdString(t.raw->nextJson().at("publicKey").get<std::string>()));
  t.raw->sendEncrypted(manifestOf(Json::array({entryJson("a", 2), entryJson("b", 2)})));
  EXPECT_EQ(t.raw->nextEncrypted().at("type"), "accept");
  for (const char* path : {"a", "b"}) {
    SCOPED_TRACE(path);
    t.raw->sendEncrypted(Json{{"type", "entryStart"}, {"path", path}, {"name", path}, {"kind", "file"},
                              {"size", 2}, {"offset", 0}});
    t.raw->sendData("hi");
    EXPECT_EQ(t.raw->nextEncrypted().at("type"), "dataAck");
    t.raw->sendEncrypted(Json{{"type", "entryEnd"}, {"path", path}, {"sha256", digestOf("hi")}});
    int keepAlives = 0;
    Json reply = t.raw->nextEncrypted();
    for (; reply.at("type") == "keepAlive"; reply = t.raw->nextEncrypted()) {
      ++keepAlives;
    }
    EXPECT_GE(keepAlives, 1);
    EXPECT_EQ(reply.at("type"), "entryAck");
    EXPECT_EQ(reply.at("path"), path);
    EXPECT_TRUE(QFileInfo::exists(t.receiver.host.receiveFolder() + QLatin1Char('/') + QString::fromLatin1(path)));
  }
  t.raw->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(t.raw->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("k")));
  EXPECT_EQ(t.receiver.finishOf(QStringLiteral("k"))->state, TransferState::complete);
}

TEST(WireFormat, TheReceiverWritesEachMessageCompactWithItsKeysInOrder) {
  for (const qint64 version : {3, 6}) {
    SCOPED_TRACE(version);
    const bool v4 = version == 6;
    RawToReceiver t;
    t.receiver.host.publishDelay = 300ms;  // long enough for keep-alives

    Json offer = Json{{"type", "offer"}, {"version", version}, {"transferId", "w"}, {"senderId", "s"},
                      {"senderName", "S"}, {"publicKey", t.raw->publicKeyText().toStdString()}};
    if (v4) {
      offer["capabilities"] = Json::array();
    }
    t.raw->sendJson(offer);
    const Json ready = t.raw->nextJson();
    expectWire(*t.raw, ready, v4 ? Keys{"type", "version", "publicKey", "capabilities"} : Keys{"type", "publicKey"});
    t.raw->deriveKey(QString::fromStdString(ready.at("publicKey").get<std::string>()));
    t.raw->sendEncrypted(v4 ? manifestOf(Json::array({entryJson("f", 2)}))
                            : Json{{"type", "manifest"}, {"files", Json::array({Json{{"name", "f"}, {"size", 2}}})}});
    expectWire(*t.raw, t.raw->nextEncrypted(), v4 ? Keys{"type", "resumeToken", "offsets", "completed"} : Keys{"type"});

    t.raw->sendEncrypted(v4 ? Json{{"type", "entryStart"}, {"path", "f"}, {"name", "f"}, {"kind", "file"},
                                   {"size", 2}, {"offset", 0}}
                            : Json{{"type", "fileStart"}, {"name", "f"}, {"size", 2}});
    t.raw->sendData("hi");
    expectWire(*t.raw, t.raw->nextEncrypted(),
               v4 ? Keys{"type", "path", "transferred", "entryTransferred"} : Keys{"type", "transferred"});
    t.raw->sendEncrypted(v4 ? Json{{"type", "entryEnd"}, {"path", "f"}, {"sha256", digestOf("hi")}}
                            : Json{{"type", "fileEnd"}});
    const Json keepAlive = t.raw->nextEncrypted();
    expectWire(*t.raw, keepAlive, {"type", "stage"});
    EXPECT_EQ(keepAlive.at("type"), "keepAlive");
    if (v4) {
      expectWire(*t.raw, t.raw->nextReply(), {"type", "path", "sha256"});
    }
    t.raw->sendEncrypted(Json{{"type", "complete"}});
    const Json completeAck = t.raw->nextReply();
    expectWire(*t.raw, completeAck, {"type"});
    EXPECT_EQ(completeAck.at("type"), "completeAck");
    ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("w")));
    EXPECT_EQ(t.receiver.finishOf(QStringLiteral("w"))->state, TransferState::complete);
  }
}

}  // namespace

namespace {

// A legacy sender that completes without ending its last file: that file is
// not published, and its temporary file does not stay behind.
TEST(ReceiverChecks, ALegacyFileNeverEndedLeavesNoTemporaryFile) {
  RawToReceiver t;
  t.raw->sendJson(Json{{"type", "offer"}, {"version", 3}, {"transferId", "open"}, {"senderId", "s"},
                       {"senderName", "S"}, {"publicKey", t.raw->publicKeyText().toStdString()}});
  t.raw->deriveKey(QString::fromStdString(t.raw->nextJson().at("publicKey").get<std::string>()));
  t.raw->sendEncrypted(Json{{"type", "manifest"}, {"files", Json::array({Json{{"name", "f"}, {"size", 2}}})}});
  ASSERT_EQ(t.raw->nextEncrypted().at("type"), "accept");
  t.raw->sendEncrypted(Json{{"type", "fileStart"}, {"name", "f"}, {"size", 2}});
  t.raw->sendData("ab");
  EXPECT_EQ(t.raw->nextReply().at("transferred"), 2);
  EXPECT_FALSE(QDir(t.receiver.host.temporaryFolder()).isEmpty());
  t.raw->sendEncrypted(Json{{"type", "complete"}});
  EXPECT_EQ(t.raw->nextReply().at("type"), "completeAck");
  ASSERT_TRUE(t.receiver.waitForFinish(QStringLiteral("open")));
  EXPECT_TRUE(t.receiver.received.isEmpty());
  EXPECT_TRUE(QDir(t.receiver.host.temporaryFolder()).isEmpty());
}

}  // namespace

namespace {

// An offer nobody answers, against a sender that waits the protocol's 120 s
// for the answer (this one or any other): both waits are shortened by the
// same amount, so the recipient's decision window still ends as long before
// the sender's wait as it would. The decline must reach the sender before
// its wait ends, or it counts the silence as a lost connection and offers
// again.
TEST(SenderWindows, AnOfferNobodyAnswersEndsAsOneDecline) {
  const std::chrono::milliseconds cut = transfer_protocol::TransferTimings{}.decision - 500ms;
  transfer_protocol::TransferTimings senderTimings = shortTimings();
  senderTimings.accept = std::chrono::milliseconds(120'000) - cut;
  transfer_protocol::TransferTimings receiverTimings = shortTimings();
  receiverTimings.decision = transfer_protocol::TransferTimings{}.decision - cut;
  for (const qint64 version : {3, 6}) {
    SCOPED_TRACE(version);
    TransferPeer sender(QStringLiteral("Sender"), senderTimings);
    TransferPeer receiver(QStringLiteral("Receiver"), receiverTimings);
    receiver.answer = [](IncomingTransferSession&) {};
    receiver.listen();
    sender.send(receiver, version, {fileEntry(makeFile(sender.path(QStringLiteral("f")), 10))},
                QStringLiteral("unanswered"));
    const auto report = sender.finishOf(QStringLiteral("unanswered"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->state, TransferState::cancelled);
    EXPECT_EQ(report->message, QStringLiteral("The recipient declined."));
    EXPECT_EQ(receiver.offers.size(), 1);
  }
}

}  // namespace
