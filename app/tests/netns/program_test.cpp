// The program itself on a host of its own: Kestrovane runs offscreen in one
// network namespace with settings prepared in its folder; in another, the
// peer harness runs the application's controller, finds it by its device
// name and sends it a file, which it accepts by itself.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "controllers/state_file_rules.h"
#include "embedding/testing/wait.h"
#include "tests/support/netns.h"
#include "tests/support/transfer_peer.h"

using namespace std::chrono_literals;
using netns_testing::Lan;
using netns_testing::Node;

namespace {

const QString deviceName = QStringLiteral("Desk in netns");

QString buildDirectory() { return qEnvironmentVariable("KV_BUILD_DIR"); }

class ProgramAcrossHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString reason = netns_testing::unavailableReason();
    if (!reason.isEmpty()) {
      GTEST_SKIP() << "no network namespaces here: " << reason.toStdString();
    }
    lan = std::make_unique<Lan>();
    desk = lan->addHost(QStringLiteral("desk"));
    laptop = lan->addHost(QStringLiteral("laptop"));
    lan->link(desk, QStringLiteral("eth1"), QStringLiteral("10.79.1.1/24"), laptop, QStringLiteral("eth1"),
              QStringLiteral("10.79.1.2/24"));
  }

  void TearDown() override {
    program.reset();  // the programs end before their namespaces go
    sender.reset();
    lan.reset();
  }

  QString home(const QString& relative) const { return root.filePath(QStringLiteral("home/") + relative); }
  QString supportFolder() const { return home(QStringLiteral("data/Kestrovane")); }

  // The program's own folders, with its settings written before it starts.
  void prepareHome(const QByteArray& settings) {
    for (const char* folder : {"runtime", "config", "cache", "data/Kestrovane", "Downloads"}) {
      ASSERT_TRUE(QDir().mkpath(home(QString::fromLatin1(folder))));
    }
    QFile::setPermissions(home(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile userDirs(home(QStringLiteral("config/user-dirs.dirs")));
    ASSERT_TRUE(userDirs.open(QIODevice::WriteOnly));
    userDirs.write("XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    userDirs.close();
    QFile file(supportFolder() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
  }

  void startProgram() {
    program = std::make_unique<Node>(
        desk, QStringLiteral("env"),
        QStringList{QStringLiteral("-u"), QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("-u"),
                    QStringLiteral("DISPLAY"), QStringLiteral("-u"), QStringLiteral("WAYLAND_DISPLAY"),
                    QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("HOME=") + home(QString()),
                    QStringLiteral("XDG_RUNTIME_DIR=") + home(QStringLiteral("runtime")),
                    QStringLiteral("XDG_CONFIG_HOME=") + home(QStringLiteral("config")),
                    QStringLiteral("XDG_DATA_HOME=") + home(QStringLiteral("data")),
                    QStringLiteral("XDG_CACHE_HOME=") + home(QStringLiteral("cache")),
                    buildDirectory() + QStringLiteral("/Kestrovane")});
  }

  // The received records in the program's history file.
  QList<TransferRecord> storedHistory() const {
    QFile file(supportFolder() + QStringLiteral("/history.json"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    try {
      return state_files::readHistory(file.readAll());
    } catch (...) {
      return {};  // between two writes
    }
  }

  QTemporaryDir root;
  std::unique_ptr<Lan> lan;
  QString desk;
  QString laptop;
  std::unique_ptr<Node> program;
  std::unique_ptr<Node> sender;
};

TEST_F(ProgramAcrossHosts, IsFoundByItsNameAndKeepsAnAutoAcceptedTransfer) {
  prepareHome(QStringLiteral(R"({"deviceName": "%1", "autoAcceptTransfers": true})").arg(deviceName).toUtf8());
  const QString payload = test_support::makeFile(root.filePath(QStringLiteral("out/report.bin")), 2'500'000, 'r');
  startProgram();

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
    for (const TransferRecord& record : storedHistory()) {
      if (record.id == id && record.state == TransferState::complete && record.receivedFiles.size() == 1) return true;
    }
    return false;
  };
  ASSERT_TRUE(embedding::testing::runUntil(received, 10s)) << program->transcript().toStdString();
  const QString arrived = home(QStringLiteral("Downloads/Kestrovane/report.bin"));
  EXPECT_TRUE(test_support::readAll(arrived) == test_support::readAll(payload));

  // This edition's host has no quit of its own yet: the program is stopped.
  program->signal(SIGTERM);
  program.reset();
  EXPECT_TRUE(received()) << "the record stays in history.json";
  const QList<TransferRecord> history = storedHistory();
  ASSERT_FALSE(history.isEmpty());
  EXPECT_EQ(history.first().peerName, "Laptop");
  EXPECT_EQ(history.first().direction, TransferDirection::received);
  EXPECT_EQ(history.first().receivedFiles.first().location, arrived);
}

}  // namespace
