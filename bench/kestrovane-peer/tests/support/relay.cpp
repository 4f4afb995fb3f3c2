/*
 * Accepts connections on a localhost port and, for each, opens a socket to the target and copies
 * bytes both ways, counting what each sender passes on. In a fault relay the first connection
 * forwards only up to faultAfter bytes and then cuts or stalls. A rate relay refills a byte budget
 * every 10 ms and resumes senders that had to wait. Replies from the target pass back without
 * limit.
 */
#include "tests/support/relay.h"

#include <QPointer>
#include <QTcpSocket>

namespace peer_testing {

Relay::Relay(QHostAddress target, quint16 port, qint64 faultAfter, Fault fault)
    : _target(std::move(target)), _targetPort(port), _faultAfter(faultAfter), _fault(fault) {
  _server.listen(QHostAddress::LocalHost);
  connect(&_server, &QTcpServer::newConnection, this, &Relay::relay);
}

Relay::Relay(QHostAddress target, quint16 port, qint64 bytesPerSecond)
    : _target(std::move(target)), _targetPort(port), _faultAfter(0), _fault(Fault::cut), _budget(0) {
  constexpr int kTicksPerSecond = 100;
  // E.g. 1,000,000 bytes per second allows 10,000 per tick; any rate below 100 still allows one
  // byte.
  _perTick = std::max<qint64>(1, bytesPerSecond / kTicksPerSecond);
  _server.listen(QHostAddress::LocalHost);
  connect(&_server, &QTcpServer::newConnection, this, &Relay::relay);
  connect(&_tick, &QTimer::timeout, this, [this] {
    _budget = _perTick;
    // The list is emptied before the signals, so a pass that again has too much can queue itself
    // for the next tick.
    for (const QPointer<QTcpSocket>& sender : std::exchange(_waiting, {})) {
      if (sender) emit sender->readyRead();  // its pass takes the next share
    }
  });
  _tick.start(1000 / kTicksPerSecond);
}

void Relay::relay() {
  while (QTcpSocket* sender = _server.nextPendingConnection()) {
    const qsizetype index = _forwarded.size();
    _forwarded.append(0);
    // Only the first connection of a fault relay can break; a rate relay has a budget, so none of
    // its connections do.
    const bool breaks = index == 0 && !_budget;
    // Parented to the sender, the receiver is deleted with it, and the QPointers let the lambdas
    // see either side gone.
    auto* receiver = new QTcpSocket(sender);
    receiver->connectToHost(_target, _targetPort);
    QPointer<QTcpSocket> from(sender), to(receiver);
    const auto end = [from] {
      if (from) from->deleteLater();  // takes the receiver side along
    };
    const auto pass = [this, from, to, index, breaks] {
      if (!from || !to || to->state() != QAbstractSocket::ConnectedState || (_faulted && breaks)) return;
      // E.g. with faultAfter 1000 and 600 already passed, at most 400 bytes are read; the rest
      // stays in the sender's buffer.
      qint64 wanted = breaks ? _faultAfter - _forwarded[index] : from->bytesAvailable();
      if (_budget) {
        wanted = std::min(wanted, *_budget);
        // The rest goes at the next tick.
        if (from->bytesAvailable() > wanted && !_waiting.contains(from)) _waiting.append(from);
      }
      QByteArray bytes = from->read(wanted);
      if (_budget) *_budget -= bytes.size();
      to->write(bytes);
      _forwarded[index] += bytes.size();
      if (breaks && _forwarded[index] >= _faultAfter) {
        _faulted = true;
        if (_fault == Fault::cut) {
          to->disconnectFromHost();
          from->abort();
        }
      }
    };
    connect(sender, &QTcpSocket::readyRead, this, pass);
    connect(receiver, &QTcpSocket::connected, this, pass);
    connect(receiver, &QTcpSocket::readyRead, this, [from, to] {
      if (from && to) from->write(to->readAll());
    });
    // A receiver that is gone, or either side closing, ends both.
    connect(sender, &QTcpSocket::disconnected, this, end);
    connect(receiver, &QTcpSocket::disconnected, this, end);
    connect(receiver, &QTcpSocket::errorOccurred, this, end);
  }
}

}  // namespace peer_testing
