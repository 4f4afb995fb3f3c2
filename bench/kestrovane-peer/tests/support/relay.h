// A TCP relay between a sender and a receiver peer that can break the first
// connection in the middle of a transfer: after a number of bytes from the
// sender it either cuts both sides or holds everything further back (so a
// test can kill a peer while nothing moves). Later connections pass freely.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace peer_testing {

class Relay : public QObject {
 public:
  enum class Fault { cut, stall };

  Relay(QHostAddress target, quint16 port, qint64 faultAfter, Fault fault);
  quint16 port() const { return _server.serverPort(); }

  // Bytes from the sender that each connection passed on, in order.
  const QList<qint64>& forwarded() const { return _forwarded; }
  // True once the first connection reached its fault.
  bool faulted() const { return _faulted; }

 private:
  void relay();

  QTcpServer _server;
  QHostAddress _target;
  quint16 _targetPort;
  qint64 _faultAfter;
  Fault _fault;
  bool _faulted = false;
  QList<qint64> _forwarded;
};

}  // namespace peer_testing
