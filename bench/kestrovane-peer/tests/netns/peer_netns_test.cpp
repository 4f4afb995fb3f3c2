// Two peers on two hosts: network namespaces joined by a veth link, the
// receiver listening on every address of its host and the sender reaching it
// over the link, in the legacy and the current version.
#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "tests/support/netns.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_files.h"

namespace {

using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using peer_testing::pseudoRandomBytes;
using peer_testing::readFile;
using peer_testing::textField;

// Runs once for each transfer version listed in INSTANTIATE_TEST_SUITE_P.
class PeersAcrossHosts : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp ends the setup, and the test body does not run.
    const QString reason = netns_testing::unavailableReason();
    if (!reason.isEmpty()) {
      GTEST_SKIP() << "no network namespaces here: " << reason.toStdString();
    }
    lan.emplace();
    receiverHost = lan->addHost(QStringLiteral("r"));
    senderHost = lan->addHost(QStringLiteral("s"));
    lan->link(receiverHost, QStringLiteral("eth1"), QStringLiteral("10.78.1.1/24"), senderHost,
              QStringLiteral("eth1"), QStringLiteral("10.78.1.2/24"));
  }

  // A command prefix that runs the peer inside the named network namespace through "ip netns
  // exec".
  static QStringList inHost(const QString& host) {
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), host};
  }

  QTemporaryDir root;
  std::optional<netns_testing::Lan> lan;
  QString receiverHost;
  QString senderHost;
};

TEST_P(PeersAcrossHosts, ASendReachesTheOtherHostWhole) {
  const int version = GetParam();
  const QString big = root.filePath(QStringLiteral("out/large.bin"));
  const QString empty = root.filePath(QStringLiteral("out/empty.txt"));
  // A large file of 3 MiB and 5 bytes, whose size ends partway through any power-of-two block, and
  // an empty file that checks a zero-length entry also arrives.
  ASSERT_TRUE(peer_testing::writeFile(big, pseudoRandomBytes(3 * 1024 * 1024 + 5, 3)));
  ASSERT_TRUE(peer_testing::writeFile(empty, {}));

  PeerProcess receiver(root.filePath(QStringLiteral("receiver")), {QStringLiteral("listen")}, inHost(receiverHost));
  const auto listening = receiver.waitForEvent("listening");
  ASSERT_TRUE(listening) << receiver.transcript().toStdString();
  const QString receiveFolder = textField(*listening, "receiveFolder");

  PeerProcess sender(root.filePath(QStringLiteral("sender")),
                     {QStringLiteral("send"), QStringLiteral("--to"),
                      QStringLiteral("10.78.1.1:%1").arg(listening->value("port", 0)), QStringLiteral("--version"),
                      QString::number(version), big, empty},
                     inHost(senderHost));
  // Exit code 0 from send mode means its transfer completed. Its event lines are read only after
  // it has exited.
  ASSERT_EQ(sender.waitForExit(60s), 0) << sender.transcript().toStdString();
  const auto code = sender.waitForEvent("verificationCode");
  const auto offer = receiver.waitForEvent("incomingOffer");
  ASSERT_TRUE(code && offer);
  // Both ends must show the same verification code: the sender's "code" field must match the
  // "verificationCode" field of the receiver's offer.
  EXPECT_EQ(textField(*offer, "verificationCode"), textField(*code, "code"));
  const auto finished = receiver.waitForEvent("finished");
  ASSERT_TRUE(finished) << receiver.transcript().toStdString();
  EXPECT_EQ(textField(*finished, "state"), QStringLiteral("complete"));
  // The large file is compared byte for byte; the empty one is only checked to exist as a file.
  EXPECT_TRUE(readFile(receiveFolder + QStringLiteral("/large.bin")) == readFile(big));
  EXPECT_TRUE(QFileInfo(receiveFolder + QStringLiteral("/empty.txt")).isFile());
}

// 3 is the legacy version and 6 the current one, so the tests are named v3 and v6.
INSTANTIATE_TEST_SUITE_P(Versions, PeersAcrossHosts, ::testing::Values(3, 6),
                         [](const auto& info) { return "v" + std::to_string(info.param); });

}  // namespace
