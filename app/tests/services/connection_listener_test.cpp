#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTimer>

#include "embedding/testing/wait.h"
#include "services/connection_listener.h"
#include "shared/logging.h"

using namespace std::chrono_literals;
using embedding::testing::runUntil;

namespace {

// A client connected by the system before anything was accepted.
int connectTo(quint16 port) {
  const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

// Connections waiting in the system's queue are taken a few per turn of the
// event loop, with the loop's other work between: taking all before anything
// else ran let a flood hold the loop for as long as it lasted.
TEST(ConnectionListener, TakesWaitingConnectionsAFewPerTurn) {
  std::vector<std::unique_ptr<QTcpSocket>> accepted;
  ConnectionListener listener([&](QTcpSocket* socket) { accepted.emplace_back(socket); }, 1s, lcTransfer);
  ASSERT_TRUE(listener.listen());
  constexpr int kWaiting = 40;  // within the listen queue
  std::vector<int> clients;
  for (int i = 0; i < kWaiting; ++i) {
    const int client = connectTo(listener.port());
    ASSERT_GE(client, 0);
    clients.push_back(client);
  }

  // Runs once in every turn, and sees how many came in since the last.
  std::size_t seen = 0;
  std::size_t mostInOneTurn = 0;
  QTimer turn;
  QObject::connect(&turn, &QTimer::timeout, [&] {
    mostInOneTurn = std::max(mostInOneTurn, accepted.size() - seen);
    seen = accepted.size();
  });
  turn.start(0);
  EXPECT_TRUE(runUntil([&] { return seen == kWaiting; }));
  EXPECT_LT(mostInOneTurn, 16u) << "fewer than a full set of handshakes per turn";
  for (const int client : clients) ::close(client);
}

}  // namespace
