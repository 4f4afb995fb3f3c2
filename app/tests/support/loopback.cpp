/*
 * Makes the pair by listening on a loopback port chosen by the system, connecting a client to it,
 * and running the event loop until the server has the connection and the client reports it is
 * connected.
 */
#include "tests/support/loopback.h"

#include <stdexcept>

#include <QTcpServer>

#include "embedding/testing/wait.h"

namespace test_support {

LoopbackPair makeLoopbackPair() {
  QTcpServer server;
  if (!server.listen(QHostAddress::LocalHost, 0)) {
    throw std::runtime_error("cannot listen on loopback");
  }
  LoopbackPair pair;
  pair.client = std::make_unique<QTcpSocket>();
  pair.client->connectToHost(QHostAddress::LocalHost, server.serverPort());
  const bool ready = embedding::testing::runUntil([&] {
    return server.hasPendingConnections() && pair.client->state() == QAbstractSocket::ConnectedState;
  });
  if (!ready) {
    throw std::runtime_error("loopback connection failed");
  }
  // The accepted socket is a child of the local server; setParent(nullptr) keeps it alive when the
  // server is destroyed on return, and from then on the unique_ptr owns it.
  pair.server.reset(server.nextPendingConnection());
  pair.server->setParent(nullptr);
  return pair;
}

}  // namespace test_support
