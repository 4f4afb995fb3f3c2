// Two kestrovane-peer processes move files, folders, empty files, text and
// many small entries in every protocol version, and survive a connection that
// breaks in the middle of an entry: the next offer resumes at the granted
// offset and the files arrive byte for byte.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/testing/wait.h"
#include "tests/support/peer_process.h"
#include "tests/support/relay.h"
#include "tests/support/test_files.h"

namespace {

using embedding::testing::runFor;
using embedding::testing::runUntil;
using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using peer_testing::Relay;
using peer_testing::pseudoRandomBytes;
using peer_testing::readFile;

QString text(const Json& line, const char* key) { return peer_testing::textField(line, key); }

void writeFile(const QString& path, const QByteArray& bytes) {
  ASSERT_TRUE(peer_testing::writeFile(path, bytes)) << path.toStdString();
}

// Lines of `process` after its `n`-th line with the event `after` (1-based).
std::vector<Json> linesAfter(const PeerProcess& process, const char* after, int n) {
  std::vector<Json> rest;
  int seen = 0;
  for (const Json& line : process.lines()) {
    if (seen >= n) rest.push_back(line);
    if (line.value("event", "") == after) ++seen;
  }
  return rest;
}

std::optional<qint64> firstProgress(const std::vector<Json>& lines) {
  for (const Json& line : lines) {
    if (line.value("event", "") == "progress") return line.value("transferredBytes", qint64(-1));
  }
  return std::nullopt;
}

class PeerTransferTest : public ::testing::Test {
 protected:
  QString path(const QString& relative) const { return root.filePath(relative); }
  QString receiverFolder() const { return path(QStringLiteral("receiver")); }

  // A listening peer on the receiver's folder; its port once it listens.
  quint16 listen(std::optional<PeerProcess>& receiver) {
    receiver.emplace(receiverFolder(), QStringList{QStringLiteral("listen")});
    const auto listening = receiver->waitForEvent("listening");
    EXPECT_TRUE(listening) << receiver->transcript().toStdString();
    if (listening) receiveFolder = text(*listening, "receiveFolder");
    return listening ? listening->value("port", quint16(0)) : 0;
  }

  QStringList sendArguments(quint16 port, int version, const QStringList& rest) const {
    return QStringList{QStringLiteral("send"), QStringLiteral("--to"),
                       QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--version"),
                       QString::number(version)} +
           rest;
  }

  QString received(const QString& relative) const { return receiveFolder + QLatin1Char('/') + relative; }

  QTemporaryDir root;
  QString receiveFolder;
};

// What one transfer carries and where each item must arrive.
struct Content {
  QStringList arguments;                     // paths and --text options
  QList<std::pair<QString, QString>> files;  // source path, received relative path
  QStringList folders;                       // received relative folder paths
  QStringList texts;                         // texts that must arrive
  int entries = 0;                           // items the receiver publishes
};

struct VersionCase {
  const char* name;
  int version;
  bool advanced;  // folders and text need version 5 or more
};

void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.name; }

class EveryVersion : public PeerTransferTest, public ::testing::WithParamInterface<VersionCase> {
 protected:
  // Plain files of several block counts, an empty one and a name with
  // blanks; for versions 5 and 6 also a folder tree with an empty file and
  // an empty folder, text, and a folder of many small files; for version 3
  // many small plain files instead.
  Content makeContent(bool advanced) {
    Content content;
    const auto addFile = [&](const QString& relative, qint64 size, bool topLevel) {
      const QString source = path(QStringLiteral("out/") + relative);
      writeFile(source, pseudoRandomBytes(size, static_cast<quint32>(content.files.size() + 7)));
      content.files.append({source, relative});
      if (topLevel) content.arguments.append(source);
      ++content.entries;
    };
    addFile(QStringLiteral("blocks.bin"), 3 * 65'536 + 17, true);
    addFile(QStringLiteral("one block.bin"), 65'536, true);
    addFile(QStringLiteral("empty.txt"), 0, true);
    if (!advanced) {
      for (int i = 0; i < 150; ++i) addFile(QStringLiteral("small-%1.dat").arg(i), i * 7 % 300, true);
      return content;
    }
    addFile(QStringLiteral("album/cover.png"), 150'000, false);
    addFile(QStringLiteral("album/notes/read me.txt"), 1'000, false);
    addFile(QStringLiteral("album/notes/nothing"), 0, false);
    QDir().mkpath(path(QStringLiteral("out/album/blank")));
    content.folders << QStringLiteral("album") << QStringLiteral("album/blank") << QStringLiteral("album/notes");
    content.entries += 3;
    content.arguments.append(path(QStringLiteral("out/album")));
    for (int i = 0; i < 250; ++i) addFile(QStringLiteral("many/%1.txt").arg(i, 3, 10, QLatin1Char('0')), i % 50, false);
    content.folders << QStringLiteral("many");
    content.entries += 1;
    content.arguments.append(path(QStringLiteral("out/many")));
    const QString clip = QStringLiteral("Grüße ✓ — from the clipboard\nsecond line");
    content.arguments << QStringLiteral("--text") << clip;
    content.texts << clip;
    content.entries += 1;
    return content;
  }
};

TEST_P(EveryVersion, MovesEverythingAndBothSidesShowTheSameCode) {
  const VersionCase& c = GetParam();
  const Content content = makeContent(c.advanced);
  std::optional<PeerProcess> receiver;
  const quint16 port = listen(receiver);
  ASSERT_NE(port, 0);

  PeerProcess sender(path(QStringLiteral("sender")), sendArguments(port, c.version, content.arguments));
  ASSERT_EQ(sender.waitForExit(90s), 0) << sender.transcript().toStdString();
  const auto code = sender.waitForEvent("verificationCode");
  ASSERT_TRUE(code);
  const QString id = text(*code, "transferId");
  const auto finished = receiver->waitForEvent("finished");
  ASSERT_TRUE(finished) << receiver->transcript().toStdString();
  EXPECT_EQ(text(*finished, "state"), QStringLiteral("complete"));
  EXPECT_EQ(text(*finished, "transferId"), id);

  const auto offer = receiver->waitForEvent("incomingOffer");
  ASSERT_TRUE(offer);
  EXPECT_EQ(text(*offer, "verificationCode"), text(*code, "code"));
  EXPECT_EQ(text(*code, "code").size(), 6);
  EXPECT_FALSE(offer->value("isResume", true));

  EXPECT_EQ(receiver->events("receivedFile").size(), static_cast<std::size_t>(content.entries));
  for (const auto& [source, relative] : content.files) {
    EXPECT_TRUE(readFile(received(relative)) == readFile(source)) << relative.toStdString();
  }
  for (const QString& folder : content.folders) {
    EXPECT_TRUE(QFileInfo(received(folder)).isDir()) << folder.toStdString();
  }
  for (const QString& clip : content.texts) {
    const auto item = receiver->waitForEvent("receivedFile", [&](const Json& line) {
      return line["file"].value("kind", "") == "text";
    });
    ASSERT_TRUE(item);
    EXPECT_EQ(QString::fromStdString((*item)["file"].value("text", "")), clip);
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, EveryVersion,
                         ::testing::Values(VersionCase{"legacy3", 3, false}, VersionCase{"v5", 5, true},
                                           VersionCase{"v6", 6, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// One large file whose connection breaks after `kBreakAt` bytes from the
// sender, well inside the file's data.
constexpr qint64 kFileSize = 12 * 1024 * 1024 + 4321;
constexpr qint64 kBreakAt = 5 * 1024 * 1024 + 1234;

class BrokenConnection : public PeerTransferTest {
 protected:
  void SetUp() override {
    source = path(QStringLiteral("out/large.bin"));
    writeFile(source, pseudoRandomBytes(kFileSize, 99));
  }

  // The part file of the transfer in the receiver's resume store, its size
  // once it stopped changing.
  qint64 settledPartSize(const QString& id) const {
    const QString part = receiverFolder() + QStringLiteral("/data/Kestrovane/resume/") + id +
                         QStringLiteral("/parts/large.bin.part");
    qint64 last = -1;
    runUntil(
        [&] {
          const qint64 now = QFileInfo(part).size();
          const bool settled = now == last && now > 0;
          last = now;
          if (!settled) runFor(100ms);
          return settled;
        },
        10s);
    return last;
  }

  // Starts a sender through a relay that stalls after kBreakAt bytes, and
  // waits until the receiver holds part of the file and both peers wait.
  void stallInTheMiddle() {
    port = listen(receiver);
    relay = std::make_unique<Relay>(QHostAddress::LocalHost, port, kBreakAt, Relay::Fault::stall);
    first.emplace(senderFolder(), sendArguments(relay->port(), 6, {source}));
    const auto granted = first->waitForEvent("resumeToken");
    ASSERT_TRUE(granted) << first->transcript().toStdString();
    token = *granted;
    ASSERT_TRUE(runUntil([&] { return relay->faulted(); }, 30s));
  }

  QString senderFolder() const { return path(QStringLiteral("sender")); }
  QString transferId() const { return text(token, "transferId"); }

  // A new sender process offering the same transfer with the granted token.
  QStringList resumeArguments(quint16 to) const {
    return sendArguments(to, 6, {QStringLiteral("--transfer-id"), transferId(), QStringLiteral("--resume-token"),
                                 text(token, "token"), source});
  }

  void expectCompletedWhole() {
    EXPECT_TRUE(receiver->waitForEvent("finished", [](const Json& l) { return l.value("state", "") == "complete"; }))
        << receiver->transcript().toStdString();
    EXPECT_TRUE(readFile(received(QStringLiteral("large.bin"))) == readFile(source));
    EXPECT_FALSE(QFileInfo::exists(received(QStringLiteral("large (1).bin"))));
  }

  QString source;
  std::optional<PeerProcess> receiver;
  quint16 port = 0;
  std::unique_ptr<Relay> relay;
  std::optional<PeerProcess> first;
  Json token;
};

TEST_F(BrokenConnection, SenderRetriesThroughACutAndResumesAtTheGrantedOffset) {
  port = listen(receiver);
  Relay cutting(QHostAddress::LocalHost, port, kBreakAt, Relay::Fault::cut);

  PeerProcess sender(senderFolder(), sendArguments(cutting.port(), 6, {source}));
  ASSERT_EQ(sender.waitForExit(60s), 0) << sender.transcript().toStdString();
  expectCompletedWhole();

  const auto offers = receiver->events("incomingOffer");
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_FALSE(offers[0].value("isResume", true));
  EXPECT_TRUE(offers[1].value("isResume", false));
  EXPECT_EQ(offers[1]["verificationCode"], offers[0]["verificationCode"]);
  // The resumed data phase starts at what the receiver holds: more than
  // nothing, at most what passed before the cut.
  const auto resumedAt = firstProgress(linesAfter(*receiver, "incomingOffer", 2));
  ASSERT_TRUE(resumedAt);
  EXPECT_GT(*resumedAt, 0);
  EXPECT_LE(*resumedAt, kBreakAt);
  ASSERT_EQ(cutting.forwarded().size(), 2);
  EXPECT_LT(cutting.forwarded()[1], kFileSize - *resumedAt + 64 * 1024);
}

TEST_F(BrokenConnection, AnotherSenderProcessResumesWithTheGrantedToken) {
  ASSERT_NO_FATAL_FAILURE(stallInTheMiddle());
  first->kill();
  const qint64 held = settledPartSize(transferId());
  ASSERT_GT(held, 0);

  PeerProcess again(senderFolder(), resumeArguments(port));
  ASSERT_EQ(again.waitForExit(60s), 0) << again.transcript().toStdString();
  expectCompletedWhole();
  const auto offers = receiver->events("incomingOffer");
  ASSERT_EQ(offers.size(), 2u);
  EXPECT_TRUE(offers[1].value("isResume", false));
  EXPECT_EQ(firstProgress(linesAfter(*receiver, "incomingOffer", 2)), held);
  EXPECT_EQ(firstProgress(again.lines()), held);
}

TEST_F(BrokenConnection, ARestartedReceiverResumesFromItsStore) {
  ASSERT_NO_FATAL_FAILURE(stallInTheMiddle());
  receiver->kill();
  const qint64 held = settledPartSize(transferId());
  ASSERT_GT(held, 0);

  // The sender's attempts find nobody and it gives up with the lost connection.
  EXPECT_EQ(first->waitForExit(60s), 1) << first->transcript().toStdString();
  const auto failed = first->waitForEvent("finished");
  ASSERT_TRUE(failed);
  EXPECT_EQ(text(*failed, "state"), QStringLiteral("failed"));
  EXPECT_EQ(text(*failed, "message"), QStringLiteral("The connection was lost."));

  const quint16 newPort = listen(receiver);
  PeerProcess again(senderFolder(), resumeArguments(newPort));
  ASSERT_EQ(again.waitForExit(60s), 0) << again.transcript().toStdString();
  expectCompletedWhole();
  const auto offer = receiver->waitForEvent("incomingOffer");
  ASSERT_TRUE(offer);
  EXPECT_TRUE(offer->value("isResume", false));
  EXPECT_EQ(firstProgress(receiver->lines()), held);
}

// The application receives a folder of 44 items (four folders, forty
// files) and is killed at six random moments while they arrive, each time
// started again and the transfer resumed. However the kills fell (between
// an item's publish and its history write too), the record lists every item
// of the folder once, each where its bytes are as they were sent. The seed
// of the moments is printed, so a failing run can be made again.
TEST(KilledReceiver, AFolderReceiveKilledAtRandomMomentsListsEveryItem) {
  QTemporaryDir root;
  const QString album = root.filePath(QStringLiteral("out/album"));
  QList<std::pair<QString, QString>> files;  // source, relative path
  QStringList expected{QStringLiteral("album")};
  for (const char* folder : {"raw", "edited", "notes"}) {
    QDir().mkpath(album + QLatin1Char('/') + QLatin1String(folder));
    expected.append(QStringLiteral("album/") + QLatin1String(folder));
  }
  for (int i = 0; i < 40; ++i) {
    const QString folder = i < 20 ? QStringLiteral("raw") : i < 35 ? QStringLiteral("edited") : QStringLiteral("notes");
    const QString relative = QStringLiteral("album/%1/%2.bin").arg(folder).arg(i, 2, 10, QLatin1Char('0'));
    const QString source = root.filePath(QStringLiteral("out/") + relative);
    writeFile(source, pseudoRandomBytes(100'000 + i * 5'000, static_cast<quint32>(i + 1)));
    files.append({source, relative});
    expected.append(relative);
  }
  const QString receiverFolder = root.filePath(QStringLiteral("receiver"));
  const QString support = receiverFolder + QStringLiteral("/data/Kestrovane");
  const quint32 seed = QRandomGenerator::global()->generate();
  std::printf("[ figures  ] kill moments from seed %u\n", seed);
  SCOPED_TRACE(seed);
  QRandomGenerator moments(seed);

  std::optional<QString> transferId;
  std::optional<QString> token;
  bool complete = false;
  QString receiveFolder;
  constexpr int kKills = 6;
  for (int round = 0; round <= kKills && !complete; ++round) {
    SCOPED_TRACE(round);
    PeerProcess receiver(receiverFolder, {QStringLiteral("--name"), QStringLiteral("Receiver"), QStringLiteral("app"),
                                          QStringLiteral("--auto-accept"), QStringLiteral("--hidden")});
    const auto started = receiver.waitForEvent("started");
    ASSERT_TRUE(started) << receiver.transcript().toStdString();
    receiveFolder = text(*started, "receiveFolder");
    // About two seconds for the whole folder, whatever the machine.
    Relay slow(QHostAddress::LocalHost, started->value("port", quint16(0)), 2'500'000);
    QStringList arguments{QStringLiteral("send"), QStringLiteral("--to"),
                          QStringLiteral("127.0.0.1:%1").arg(slow.port()), QStringLiteral("--version"),
                          QStringLiteral("6")};
    if (token) {
      arguments << QStringLiteral("--transfer-id") << *transferId << QStringLiteral("--resume-token") << *token;
    }
    PeerProcess sender(root.filePath(QStringLiteral("sender")), arguments + QStringList{album});
    if (!token) {
      const auto granted = sender.waitForEvent("resumeToken", nullptr, 60s);
      ASSERT_TRUE(granted) << sender.transcript().toStdString();
      transferId = text(*granted, "transferId");
      token = text(*granted, "token");
    }
    const auto receiving = [](const Json& line) { return line.value("state", "") == "transferring"; };
    ASSERT_TRUE(receiver.waitForEvent("history", receiving, 60s)) << receiver.transcript().toStdString();
    if (round == kKills) {
      ASSERT_EQ(sender.waitForExit(120s), 0) << sender.transcript().toStdString();
    } else {
      runFor(std::chrono::milliseconds(50 + moments.bounded(650)));
    }
    complete = sender.waitForExit(0ms) == 0;
    if (complete) {
      // The history is written after the end is shown.
      EXPECT_TRUE(runUntil(
          [&] {
            for (const TransferRecord& record :
                 state_files::readHistory(readFile(support + QStringLiteral("/history.json")))) {
              if (record.id == *transferId) return record.receivedFiles.size() == expected.size();
            }
            return false;
          },
          30s));
    }
    receiver.kill();
    sender.kill();
  }
  ASSERT_TRUE(complete);

  const QList<TransferRecord> history = state_files::readHistory(readFile(support + QStringLiteral("/history.json")));
  ASSERT_EQ(history.size(), 1);
  EXPECT_EQ(history[0].state, TransferState::complete);
  QStringList listed;
  QHash<QString, QString> locations;
  for (const ReceivedFile& item : history[0].receivedFiles) {
    listed.append(item.relativePath.value_or(QString()));
    locations.insert(item.relativePath.value_or(QString()), item.location);
  }
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
  for (const auto& [source, relative] : files) {
    EXPECT_TRUE(readFile(locations.value(relative)) == readFile(source)) << relative.toStdString();
    EXPECT_TRUE(locations.value(relative).startsWith(receiveFolder)) << relative.toStdString();
  }
}

// A send the engine refuses before it connects ends the process with the
// refusal as an error line, and nothing reaches the recipient.
TEST(RefusedSend, EndsWithItsErrorAndNeverConnects) {
  QTemporaryDir root;
  const QString many = root.filePath(QStringLiteral("many"));
  QDir().mkpath(many);
  for (int i = 0; i < 5'000; ++i) {
    QFile file(many + QStringLiteral("/%1").arg(i));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  QTcpServer recipient;
  ASSERT_TRUE(recipient.listen(QHostAddress::LocalHost));
  const QString to = QStringLiteral("127.0.0.1:%1").arg(recipient.serverPort());
  struct Case {
    const char* name;
    QString path;
    QString error;
  };
  const Case cases[] = {
      {"a path that does not exist", root.filePath(QStringLiteral("missing.txt")),
       QStringLiteral("The selected file is unavailable.")},
      {"a folder of 5,000 files (5,001 entries)", many, QStringLiteral("The transfer has an invalid entry count.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PeerProcess sender(root.filePath(QStringLiteral("sender")),
                       {QStringLiteral("send"), QStringLiteral("--to"), to, QStringLiteral("--version"),
                        QStringLiteral("6"), c.path});
    EXPECT_EQ(sender.waitForExit(30s), 2) << sender.transcript().toStdString();
    const std::vector<Json> errors = sender.events("error");
    ASSERT_EQ(errors.size(), 1u) << sender.transcript().toStdString();
    EXPECT_EQ(text(errors[0], "message"), c.error);
  }
  runFor(50ms);
  EXPECT_FALSE(recipient.hasPendingConnections());
}

}  // namespace
