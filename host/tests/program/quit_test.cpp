// Quitting the real program every way a user or the session ends it: the tray
// menu's Quit, the status window's Quit, SIGTERM and SIGHUP; while idle,
// sending, receiving, with the browser receiver running and with a file
// dialog open. Every run must exit 0 with no sanitizer report, the lock
// released and the socket gone; a transfer cut short by quitting resumes to
// the same bytes at the next start. KV_QUIT_ROUNDS repeats each test's runs
// (once by default); the tally of how each run ended is printed at the end.
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/testing/wait.h"
#include "services/transfer/transfer_protocol.h"
#include "tests/program/program_on_desktop.h"
#include "tests/support/transfer_peer.h"

namespace {

using namespace program_testing;
using netns_testing::Node;
using netns_testing::ProgramOnHost;

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and std::max
// raises that and any negative value to one round; KV_QUIT_ROUNDS=3 gives 3, KV_QUIT_ROUNDS=-2
// gives 1.
int Rounds() { return std::max(1, qEnvironmentVariableIntValue("KV_QUIT_ROUNDS")); }

class QuitOnDesktop : public ProgramOnDesktop {
 protected:
  // Returning before AddTray when the base setup skipped the test or failed fatally keeps the tray
  // step from running on a setup that never finished.
  void SetUp() override {
    ProgramOnDesktop::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    AddTray();
  }

  // The run label, the case name plus the way's description, goes into every failure message so a
  // failure among many rounds names its case; an ASSERT failure here returns only from this
  // helper, so the caller carries on.
  void QuitAndExpectAClean(QuitWay way, const QString& name) {
    const QString run = name + QStringLiteral(", ") + QString::fromLatin1(Describe(way));
    ASSERT_TRUE(Quit(way)) << run.toStdString();
    const Ending ending = WaitForEnd(run);
    EXPECT_TRUE(ending.clean()) << run.toStdString() << ": " << ending.Text().toStdString();
  }

  // mkpath makes the support folder before the program has ever run; if it fails, open fails too.
  // WriteOnly truncates any earlier file, and the result is true only when every byte was written.
  bool WriteStateFile(const QString& name, const QByteArray& bytes) {
    QDir().mkpath(program().supportFolder());
    QFile file(program().supportFolder() + QLatin1Char('/') + name);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
  }
};

// The line of a peer's report that shows bytes of `id` on their way.
bool Moving(const Json& line, const std::string& id) {
  // value() with defaults makes a line lacking any of these keys simply not match, and requiring
  // more than zero transferred bytes keeps a progress line at zero from counting.
  return line.value("event", "") == "progress" && line.value("transferId", "") == id &&
         line.value("transferredBytes", 0) > 0;
}

// Each of the four ways is used once with the program started hidden and once shown, every case on
// a fresh start, so each way is checked in both starting states.
TEST_F(QuitOnDesktop, WhileIdle) {
  struct Case {
    const char* name;
    bool hidden;  // started in the notification area
    QuitWay way;
  };
  const Case cases[] = {
      {"idle, hidden", true, QuitWay::trayMenu},  {"idle, hidden", true, QuitWay::statusWindow},
      {"idle, shown", false, QuitWay::terminate}, {"idle, shown", false, QuitWay::hangUp},
      {"idle, shown", false, QuitWay::trayMenu},  {"idle, shown", false, QuitWay::statusWindow},
      {"idle, hidden", true, QuitWay::terminate}, {"idle, hidden", true, QuitWay::hangUp},
  };
  for (int round = 0; round < Rounds(); ++round) {
    for (const Case& c : cases) {
      ProgramOnHost::Setup setup{.settings = R"({"deviceName": "Desk"})"};
      if (c.hidden) setup.arguments = QStringList{QStringLiteral("--startup")};
      ASSERT_TRUE(StartProgram(setup)) << c.name;
      QuitAndExpectAClean(c.way, QString::fromLatin1(c.name));
    }
  }
}

// Quitting pauses the send without a word to the receiver; the queue keeps
// it, and the next start sends the rest.
TEST_F(QuitOnDesktop, WhileSendingAndTheSendResumesAtTheNextStart) {
  // The laptop host is limited to 80mbit: 30,000,000 bytes are 240 megabits, about three seconds,
  // long enough to quit mid-send. The listener's report gives the receive folder, port and public
  // key used below.
  const QString laptop = AddPeerHost(QStringLiteral("laptop"), QStringLiteral("80mbit"));
  const std::unique_ptr<Node> receiver = StartPeer(laptop, QStringLiteral("Laptop"), {QStringLiteral("listen")});
  const auto listening = receiver->nextEvent("listening", 60s);
  ASSERT_TRUE(listening) << receiver->transcript().toStdString();
  const QString receiveFolder = QString::fromStdString((*listening)["receiveFolder"].get<std::string>());

  for (int round = 0; round < Rounds(); ++round) {
    // Each round has its own transfer id and a payload filled with its own letter ('a' in round 0,
    // 'b' in round 1, 'a' again in round 26), so bytes left from an earlier round do not match.
    const QString id = QStringLiteral("send-%1").arg(round);
    const QString payload = test_support::makeFile(root() + QStringLiteral("/out/holiday-%1.bin").arg(round),
                                                   30'000'000, static_cast<char>('a' + round % 26));
    NearbyPeer laptopPeer;
    laptopPeer.id = QStringLiteral("laptop-id");
    laptopPeer.name = QStringLiteral("Laptop");
    laptopPeer.address = QHostAddress(deskAddress().section(QLatin1Char('.'), 0, 2) + QStringLiteral(".2"));
    laptopPeer.port = (*listening)["port"].get<int>();
    laptopPeer.publicKey = QByteArray::fromBase64(QByteArray::fromStdString((*listening)["publicKey"]));
    laptopPeer.platform = QStringLiteral("linux");
    laptopPeer.transferVersion = transfer_protocol::kCurrentVersion;
    laptopPeer.capabilities = transfer_protocol::capabilities();
    // Writing the queue and history before the start gives the program an unfinished send to take
    // up by itself, with no window involved.
    const test_support::PendingSend pending = test_support::pendingSend(laptopPeer, id, payload, Timestamp::now());
    ASSERT_TRUE(WriteStateFile(state_files::queueFile, state_files::encodeQueue({pending.queued})));
    ASSERT_TRUE(WriteStateFile(state_files::historyFile, state_files::encodeHistory({pending.record})));

    ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk"})", .arguments = {QStringLiteral("--startup")}}));
    // Waiting for bytes of this id to move makes the quit below land mid-transfer rather than
    // before the send begins.
    ASSERT_TRUE(receiver->next([&](const Json& line) { return Moving(line, id.toStdString()); }, 90s))
        << receiver->transcript().toStdString();
    // Even rounds quit from the tray and odd ones with SIGTERM; the second quit uses the status
    // window or SIGHUP, so two rounds cover all four ways.
    QuitAndExpectAClean(round % 2 == 0 ? QuitWay::trayMenu : QuitWay::terminate, QStringLiteral("sending"));
    // A file already in the receive folder means the whole send finished before the quit, and the
    // round would prove nothing about resuming.
    EXPECT_FALSE(QFileInfo::exists(receiveFolder + QLatin1Char('/') + QFileInfo(payload).fileName()))
        << "the send ended before the quit";

    ASSERT_TRUE(StartProgram({.arguments = {QStringLiteral("--startup")}}));
    // Only a finished event for this id in state complete counts; any other ending is skipped
    // until the 120 second wait runs out.
    const auto finished = receiver->next(
        [&](const Json& line) {
          return line.value("event", "") == "finished" && line.value("transferId", "") == id.toStdString() &&
                 line.value("state", "") == "complete";
        },
        120s);
    ASSERT_TRUE(finished) << receiver->transcript().toStdString();
    EXPECT_TRUE(test_support::readAll(receiveFolder + QLatin1Char('/') + QFileInfo(payload).fileName()) ==
                test_support::readAll(payload))
        << "the resumed send differs";
    QuitAndExpectAClean(round % 2 == 0 ? QuitWay::statusWindow : QuitWay::hangUp, QStringLiteral("after a send"));
  }
}

// Quitting keeps what arrived in the resume store; the sender's next offer
// of the same transfer continues from there.
TEST_F(QuitOnDesktop, WhileReceivingAndTheTransferResumesAtTheNextStart) {
  const QString laptop = AddPeerHost(QStringLiteral("laptop"), QStringLiteral("80mbit"));
  // autoAcceptTransfers lets each incoming offer proceed with no one answering a prompt; both
  // starts of a round use this setup.
  const ProgramOnHost::Setup setup{.settings = R"({"deviceName": "Desk", "autoAcceptTransfers": true})",
                                   .arguments = {QStringLiteral("--startup")}};
  for (int round = 0; round < Rounds(); ++round) {
    const QString id = QStringLiteral("receive-%1").arg(round);
    const QString payload = test_support::makeFile(root() + QStringLiteral("/laptop/report-%1.bin").arg(round),
                                                   30'000'000, static_cast<char>('z' - round % 26));
    // Both offers of a round carry the same transfer id; only the second adds the resume token,
    // and the payload path always comes last.
    const auto send = [&](const std::optional<QString>& token) {
      QStringList arguments{QStringLiteral("send"),
                            QStringLiteral("--to"),
                            deskAddress() + QLatin1Char(':') + QString::number(transferPort()),
                            QStringLiteral("--version"),
                            QString::number(transfer_protocol::kCurrentVersion),
                            QStringLiteral("--transfer-id"),
                            id};
      if (token) arguments << QStringLiteral("--resume-token") << *token;
      return StartPeer(laptop, QStringLiteral("Laptop"), arguments << payload);
    };

    ASSERT_TRUE(StartProgram(setup));
    std::unique_ptr<Node> sender = send(std::nullopt);
    // The token from this first sender is handed to the second one below.
    const auto token = sender->nextEvent("resumeToken", 60s);
    ASSERT_TRUE(token) << sender->transcript().toStdString() << program().transcript().toStdString();
    ASSERT_TRUE(sender->next([&](const Json& line) { return Moving(line, id.toStdString()); }, 60s))
        << sender->transcript().toStdString();
    QuitAndExpectAClean(round % 2 == 0 ? QuitWay::terminate : QuitWay::trayMenu, QStringLiteral("receiving"));
    // Quitting should end the sender with a nonzero code; zero means the transfer completed before
    // the quit and nothing was left to resume.
    EXPECT_TRUE(sender->waitForExit(30s));
    EXPECT_NE(sender->exitCode(), 0) << "the transfer ended before the quit";

    ASSERT_TRUE(StartProgram(setup));
    sender = send(QString::fromStdString((*token)["token"].get<std::string>()));
    ASSERT_TRUE(sender->waitForExit(120s)) << sender->transcript().toStdString();
    EXPECT_EQ(sender->exitCode(), 0) << sender->transcript().toStdString();
    const QString arrived = program().receiveFolder() + QLatin1Char('/') + QFileInfo(payload).fileName();
    // The sender may exit before the program has put the file in its receive folder, so the path
    // is polled for up to 10 seconds.
    ASSERT_TRUE(embedding::testing::runUntil([&] { return QFileInfo::exists(arrived); }, 10s));
    EXPECT_TRUE(test_support::readAll(arrived) == test_support::readAll(payload)) << "the resumed receive differs";
    QuitAndExpectAClean(round % 2 == 0 ? QuitWay::hangUp : QuitWay::statusWindow, QStringLiteral("after a receive"));
  }
}

// A probe start exposes screens the test can drive; the copy-code element showing after the start
// click is taken as the sign the browser receiver runs when the quit comes.
TEST_F(QuitOnDesktop, WithTheBrowserReceiverRunning) {
  for (int round = 0; round < Rounds(); ++round) {
    for (const QuitWay way : {QuitWay::trayMenu, QuitWay::terminate}) {
      ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk"})", .probe = true}));
      auto& screens = program().screens();
      ASSERT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s));
      ASSERT_TRUE(screens.click(QStringLiteral("qa-sidebar-settings")));
      ASSERT_TRUE(screens.reveal(QStringLiteral("qa-start-web-receiver")));
      ASSERT_TRUE(screens.click(QStringLiteral("qa-start-web-receiver")));
      ASSERT_TRUE(screens.waitShowing(QStringLiteral("copy-web-receiver-code")));
      QuitAndExpectAClean(way, QStringLiteral("browser receiver running"));
    }
  }
}

TEST_F(QuitOnDesktop, WithAFileDialogOpen) {
  const QString attached = test_support::makeFile(root() + QStringLiteral("/pick/notes.txt"), 1'000, 'n');
  for (int round = 0; round < Rounds(); ++round) {
    for (const QuitWay way : {QuitWay::trayMenu, QuitWay::statusWindow}) {
      // A path on the command line is attached, which shows the button that
      // adds more.
      ASSERT_TRUE(StartProgram({.settings = R"({"deviceName": "Desk"})", .probe = true, .arguments = {attached}}));
      auto& screens = program().screens();
      ASSERT_TRUE(screens.click(QStringLiteral("add-files-button"), 60s));
      // The dialog is found by its window title among the visible windows, polled for up to 20
      // seconds after the click.
      ASSERT_TRUE(embedding::testing::runUntil(
          [] { return !VisibleWindows(QStringLiteral("Choose files to send")).isEmpty(); }, 20s))
          << "no file dialog";
      QuitAndExpectAClean(way, QStringLiteral("file dialog open"));
    }
  }
}

}  // namespace
