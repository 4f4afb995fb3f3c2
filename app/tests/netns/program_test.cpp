// The program itself on a host of its own: Kestrovane runs offscreen in one
// network namespace with settings prepared in its folder; in another, the
// peer harness runs the application's controller, finds it by its device
// name and sends it a file, which it accepts by itself.
#include <gtest/gtest.h>

#include <optional>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
#include "tests/support/test_pictures.h"
#include "tests/support/transfer_peer.h"

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;
using netns_testing::ProgramOnHost;

namespace {

const QString deviceName = QStringLiteral("Desk in netns");

QString buildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }

class ProgramAcrossHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    NETNS_SKIP_UNLESS_AVAILABLE();
    lan = std::make_unique<Lan>();
    std::tie(desk, laptop) =
        lan->addLinkedPair(QStringLiteral("desk"), QStringLiteral("laptop"), QStringLiteral("10.79.1"));
    program = std::make_unique<ProgramOnHost>(desk, root.filePath(QStringLiteral("home")));
  }

  void TearDown() override {
    program.reset();  // the programs end before their namespaces go
    sender.reset();
    lan.reset();
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString desk;
  QString laptop;
  std::unique_ptr<ProgramOnHost> program;
  std::unique_ptr<Node> sender;
};

TEST_F(ProgramAcrossHosts, IsFoundByItsNameAndKeepsAnAutoAcceptedTransfer) {
  const QString payload = test_support::makeFile(root.filePath(QStringLiteral("out/report.bin")), 2'500'000, 'r');
  ASSERT_TRUE(program->start(
      {.settings = QStringLiteral(R"({"deviceName": "%1", "autoAcceptTransfers": true})").arg(deviceName).toUtf8()}));

  sender = std::make_unique<Node>(
      laptop, buildDirectory() + QStringLiteral("/bench/kestrovane-peer"),
      QStringList{QStringLiteral("--folder"), root.filePath(QStringLiteral("laptop")), QStringLiteral("--name"),
                  QStringLiteral("Laptop"), QStringLiteral("app"), QStringLiteral("--send-to"), deviceName, payload});
  const auto recipient = sender->nextEvent("recipient", 60s);
  ASSERT_TRUE(recipient) << sender->transcript().toStdString() << "\n" << program->transcript().toStdString();
  EXPECT_EQ((*recipient)["name"], deviceName.toStdString());
  EXPECT_EQ((*recipient)["address"], "10.79.1.1");
  const auto done = sender->next(
      [](const Json& line) {
        return line.value("event", "") == "history" && line.value("state", "") != "waiting" &&
               line.value("state", "") != "transferring";
      },
      60s);
  ASSERT_TRUE(done) << sender->transcript().toStdString() << "\n" << program->transcript().toStdString();
  EXPECT_EQ((*done)["state"], "complete");
  const QString id = QString::fromStdString((*done)["id"].get<std::string>());

  const auto received = [&] {
    for (const TransferRecord& record : program->storedHistory()) {
      if (record.id == id && record.state == TransferState::complete && record.receivedFiles.size() == 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(embedding::testing::runUntil(received, 10s)) << program->transcript().toStdString();
  const QString arrived = program->receiveFolder() + QStringLiteral("/report.bin");
  EXPECT_TRUE(test_support::readAll(arrived) == test_support::readAll(payload));

  program->stop();
  EXPECT_TRUE(received()) << "the record stays in history.json";
  const QList<TransferRecord> history = program->storedHistory();
  ASSERT_FALSE(history.isEmpty());
  EXPECT_EQ(history.first().peerName, "Laptop");
  EXPECT_EQ(history.first().direction, TransferDirection::received);
  EXPECT_EQ(history.first().receivedFiles.first().location, arrived);
}

// A picture of 30,000 x 30,000 pixels (2.6 MB), accepted by itself: while it
// arrives, is saved and is previewed, the window keeps answering; the
// preview shows the picture's file-type tile, since a picture that large is
// not decoded.
TEST_F(ProgramAcrossHosts, AnswersWhileAHugePictureArrivesAndIsPreviewed) {
  const QString picture = root.filePath(QStringLiteral("out/huge.png"));
  ASSERT_TRUE(QDir().mkpath(root.filePath(QStringLiteral("out"))));
  ASSERT_TRUE(test_support::WriteBlankPng(picture, 30'000));
  ASSERT_TRUE(program->start({.settings = QStringLiteral(R"({"deviceName": "%1", "autoAcceptTransfers": true})")
                                              .arg(deviceName)
                                              .toUtf8(),
                              .probe = true}));
  auto& screens = program->screens();
  ASSERT_TRUE(screens.waitShowing(QStringLiteral("nearby-screen"), 60s)) << program->transcript().toStdString();

  sender = std::make_unique<Node>(
      laptop, buildDirectory() + QStringLiteral("/bench/kestrovane-peer"),
      QStringList{QStringLiteral("--folder"), root.filePath(QStringLiteral("laptop")), QStringLiteral("--name"),
                  QStringLiteral("Laptop"), QStringLiteral("app"), QStringLiteral("--send-to"), deviceName, picture});
  // The probe answers from the window's event loop: the time an answer takes
  // is the time the window would keep a person waiting. It is asked until
  // the tile has shown for 2 s.
  const QString tile =
      QStringLiteral("received-preview-fallback-") + program->receiveFolder() + QStringLiteral("/huge.png");
  qint64 slowest = 0;
  std::optional<QElapsedTimer> shown;
  QElapsedTimer since;
  since.start();
  while (since.elapsed() < 60'000 && !(shown && shown->elapsed() > 2'000)) {
    QElapsedTimer asked;
    asked.start();
    const auto answer = screens.item(tile);
    slowest = std::max(slowest, asked.elapsed());
    ASSERT_TRUE(answer.answered);
    if (answer.showing && !shown) shown.emplace().start();
    QThread::msleep(20);
  }
  EXPECT_TRUE(shown) << "the tile never showed\n" << program->transcript().toStdString();
  EXPECT_FALSE(screens.showing(QStringLiteral("received-image-preview")));
  // Generous: a decode on the event loop holds it for many seconds, while a
  // loaded machine can delay an answer by a tenth of a second.
  EXPECT_LT(slowest, 1'000) << "the window did not answer for " << slowest << " ms";
}

}  // namespace
