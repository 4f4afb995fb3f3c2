// A TCP relay between a sender and a receiver peer that can break the first
// connection in the middle of a transfer: after a number of bytes from the
// sender it either cuts both sides or holds everything further back (so a
// test can kill a peer while nothing moves). Later connections pass freely.
// Or one that passes everything, the sender's bytes no faster than a rate,
// so that a transfer lasts long enough for a test to act in its middle.
#pragma once

#include <optional>

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace peer_testing {

class Relay : public QObject {
 public:
  enum class Fault { cut, stall };

  Relay(QHostAddress target, quint16 port, qint64 faultAfter, Fault fault);
  Relay(QHostAddress target, quint16 port, qint64 bytesPerSecond);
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
  // With a rate: what may still pass until the next tick, and the
  // connections' passes that wait for it.
  std::optional<qint64> _budget;
  qint64 _perTick = 0;
  QTimer _tick;
  QList<QPointer<QTcpSocket>> _waiting;
};

}  // namespace peer_testing
