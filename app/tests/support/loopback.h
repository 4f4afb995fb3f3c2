// A connected pair of TCP sockets on the loopback interface.
#pragma once

#include <memory>

#include <QTcpSocket>

namespace test_support {

struct LoopbackPair {
  std::unique_ptr<QTcpSocket> client;
  std::unique_ptr<QTcpSocket> server;  // the accepted end
};

LoopbackPair makeLoopbackPair();

}  // namespace test_support
