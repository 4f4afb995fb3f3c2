// The program itself on a host of its own: Kestrovane runs offscreen in one
// network namespace with settings prepared in its folder; in another, the
// peer harness runs the application's controller, finds it by its device
// name and sends it a file, which it accepts by itself.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "tests/support/netns.h"
#include "tests/support/program_on_host.h"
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

}  // namespace
