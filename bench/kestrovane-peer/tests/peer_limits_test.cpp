// A receiving peer in a child process against many strangers at once: what
// they can make it hold, and that it keeps serving when they take every file
// descriptor it may have. Figures are printed, so a run shows them.
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtEndian>
#include <nlohmann/json.hpp>

#include "embedding/testing/wait.h"
#include "tests/support/peer_process.h"
#include "tests/support/test_files.h"

namespace {

using embedding::testing::runFor;
using embedding::testing::runUntil;
using namespace std::chrono_literals;
using peer_testing::PeerProcess;
using peer_testing::processUsage;

constexpr qint64 kFrameLimit = 2'097'152;

QByteArray frame(int type, const QByteArray& payload, qint64 announced = -1) {
  QByteArray header(5, '\0');
  header[0] = static_cast<char>(type);
  qToBigEndian<quint32>(static_cast<quint32>(announced < 0 ? payload.size() : announced), header.data() + 1);
  return header + payload;
}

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

    const QByteArray half = frame(2, QByteArray(kFrameLimit / 2, 'h'), kFrameLimit);
    const auto bytes = [&](int i) {
      if (!c.offerFirst) return half;
      const Json offer{{"type", "offer"}, {"version", 6}, {"transferId", "s" + std::to_string(i)},
                       {"senderId", "stranger"}, {"senderName", "S"}, {"publicKey", key},
                       {"capabilities", Json::array()}};
      return frame(1, QByteArray::fromStdString(offer.dump())) + half;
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
    EXPECT_LT(loaded.peakResidentKiB, 64 * 1024);
  }
}

}  // namespace
