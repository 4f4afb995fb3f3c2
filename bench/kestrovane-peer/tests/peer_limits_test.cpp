// A receiving peer in a child process against many strangers at once: what
// they can make it hold, and that it keeps serving when they take every file
// descriptor it may have. Figures are printed, so a run shows them.
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "services/transfer/framed_connection.h"
#include "tests/support/peer_process.h"
#include "tests/support/raw_http_client.h"
#include "tests/support/sanitizer.h"
#include "tests/support/test_files.h"

namespace {

using embedding::testing::runFor;
using embedding::testing::runUntil;
using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using peer_testing::processUsage;

using transfer_detail::FrameType;
using transfer_detail::frameHeader;

constexpr qint64 kFrameLimit = transfer_protocol::kMaxFramePayload;

// Connections that write `bytes` each and then wait, opened while the loop runs.
std::vector<std::unique_ptr<QTcpSocket>> strangers(quint16 port, int count,
                                                   const std::function<QByteArray(int)>& bytes) {
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (int i = 0; i < count; ++i) {
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (bytes) socket->write(bytes(i));
    sockets.push_back(std::move(socket));
    runFor(1ms);
  }
  return sockets;
}

// Strangers each send half of a frame of the largest size and stop there,
// as their first frame or after an offer (which anyone who heard the
// receiver's discovery announcement can make: its own key will do).
TEST(PeerLimits, StrangersSendingHalfFramesLeaveMemoryBounded) {
  struct Case {
    const char* name;
    bool offerFirst;
  };
  for (const Case& c : {Case{"first frame", false}, Case{"after an offer", true}}) {
    SCOPED_TRACE(c.name);
    QTemporaryDir root;
    PeerProcess receiver(root.filePath(QStringLiteral("receiver")), {QStringLiteral("listen")});
    const auto listening = receiver.waitForEvent("listening");
    ASSERT_TRUE(listening) << receiver.transcript().toStdString();
    const quint16 port = listening->value("port", quint16(0));
    const std::string key = listening->value("publicKey", std::string());
    const qint64 idle = processUsage(receiver.pid()).residentKiB;

    const QByteArray half = frameHeader(FrameType::encryptedJson, kFrameLimit) + QByteArray(kFrameLimit / 2, 'h');
    const auto bytes = [&](int i) {
      if (!c.offerFirst) return half;
      const Json offer{{"type", "offer"}, {"version", 6}, {"transferId", "s" + std::to_string(i)},
                       {"senderId", "stranger"}, {"senderName", "S"}, {"publicKey", key},
                       {"capabilities", Json::array()}};
      const QByteArray text = QByteArray::fromStdString(offer.dump());
      return frameHeader(FrameType::json, text.size()) + text + half;
    };
    const auto sockets = strangers(port, 200, bytes);
    // Each stranger's bytes have left it: the receiver holds them or has dropped it.
    EXPECT_TRUE(runUntil(
        [&] {
          for (const auto& socket : sockets) {
            if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0) return false;
          }
          return true;
        },
        20s));
    runFor(1s);
    const peer_testing::ProcessUsage loaded = processUsage(receiver.pid());
    std::printf("[ figures  ] %s: receiver resident %lld KiB idle, %lld KiB with 200 strangers (peak %lld KiB)\n",
                c.name, static_cast<long long>(idle), static_cast<long long>(loaded.residentKiB),
                static_cast<long long>(loaded.peakResidentKiB));
    EXPECT_GT(loaded.peakResidentKiB, 0);
#ifndef KV_UNDER_ASAN
    EXPECT_LT(loaded.peakResidentKiB, 64 * 1024);
#endif
  }
}

// A server whose process may open no more descriptors, with 300 idle
// connections waiting: it does not spin on the failing accept, and once the
// connections are gone it serves again. The descriptor limit is set in the
// child (prlimit); a receiver drops all but its last 16 handshakes, so one
// limit stays below that to run out as well.
TEST(PeerLimits, ServersOutOfDescriptorsWaitAndServeAgain) {
  struct Case {
    const char* mode;
    int descriptors;
  };
  for (const Case& c : {Case{"listen", 256}, Case{"listen", 24}, Case{"web", 256}}) {
    SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.descriptors));
    QTemporaryDir root;
    const QStringList prefix{QStringLiteral("prlimit"), QStringLiteral("--nofile=%1").arg(c.descriptors)};
    PeerProcess server(root.filePath(QStringLiteral("server")), {QString::fromLatin1(c.mode)}, prefix);
    const bool web = std::string(c.mode) == "web";
    const auto ready = server.waitForEvent(web ? "serving" : "listening");
    ASSERT_TRUE(ready) << server.transcript().toStdString();
    const QUrl url(peer_testing::textField(*ready, "url"));
    const quint16 port = web ? quint16(url.port()) : ready->value("port", quint16(0));

    auto idle = strangers(port, 300, nullptr);
    runFor(500ms);
    const double before = processUsage(server.pid()).cpuSeconds;
    runFor(2s);
    const double used = processUsage(server.pid()).cpuSeconds - before;
    std::printf("[ figures  ] %s with %d descriptors and 300 idle connections: %.2f s of processor time in 2 s\n",
                c.mode, c.descriptors, used);
    EXPECT_GE(used, 0.0);
    EXPECT_LT(used, 1.0);  // a spinning accept burns the whole 2 s

    idle.clear();
    if (web) {
      const QByteArray body = peer_testing::pseudoRandomBytes(1000, 3);
      const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"));
      const QString code = peer_testing::textField(*ready, "code");
      const test_support::HttpReply answer = test_support::httpExchange(
          port, test_support::postRequest("/upload?token=" + token.toLatin1() + "&code=" + code.toLatin1() +
                                              "&name=after.bin",
                                          body));
      EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    } else {
      const QString file = root.filePath(QStringLiteral("out/after.bin"));
      ASSERT_TRUE(peer_testing::writeFile(file, peer_testing::pseudoRandomBytes(100'000, 4)));
      PeerProcess sender(root.filePath(QStringLiteral("sender")),
                         {QStringLiteral("send"), QStringLiteral("--to"), QStringLiteral("127.0.0.1:%1").arg(port),
                          QStringLiteral("--version"), QStringLiteral("6"), file});
      EXPECT_EQ(sender.waitForExit(30s), 0) << sender.transcript().toStdString();
      const auto complete = [](const Json& line) { return line.value("state", "") == "complete"; };
      EXPECT_TRUE(server.waitForEvent("finished", complete)) << server.transcript().toStdString();
    }
  }
}

}  // namespace
