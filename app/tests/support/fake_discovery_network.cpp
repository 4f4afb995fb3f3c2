/*
 * Implements the in-memory discovery network. platformFor gives each host a DiscoveryPlatform
 * whose bindSocket makes a FakeSocket and registers it with the network. A send records a
 * SentDatagram; when it goes to the discovery port, _transmit then hands the bytes to every open
 * registered socket, the sender's own included. deliver queues the datagram and raises readyRead
 * from the event loop, and the receiver drains the queue with receive. Refusal flags on a FakeHost
 * make binds, joins, sends or interface listings fail, and each host's FakeClock gives the time
 * its platform reports.
 */
#include "fake_discovery_network.h"

#include <QMetaObject>
#include <nlohmann/json.hpp>

namespace discovery_testing {

Timestamp FakeClock::now() const {
  // Example: frozen at real time T with an offset of 5000µs, now gives T+5000; a later advance(10)
  // gives T+15000.
  const qint64 base = _frozenAt ? *_frozenAt : Timestamp::now().microsecondsSinceEpoch();
  return Timestamp::fromMicrosecondsSinceEpoch(base + _offsetMicroseconds);
}

// The offset is subtracted because now adds it back, so freezing leaves the time the host sees
// unchanged.
void FakeClock::freeze() { _frozenAt = now().microsecondsSinceEpoch() - _offsetMicroseconds; }

bool FakeHost::hasOpenSocket() const { return socket && socket->open; }

Json SentDatagram::message() const { return Json::parse(bytes.begin(), bytes.end()); }

bool FakeSocket::joinGroup(const QHostAddress&, const NetworkInterfaceAddresses* on) {
  // A null interface means the default one and is recorded as 0.
  const int index = on == nullptr ? 0 : on->index;
  _host->joins.append(index);
  return !_host->refusedJoins.contains(index);
}

bool FakeSocket::setMulticastInterface(const QHostAddress& address) {
  _via = address;
  return true;
}

qint64 FakeSocket::send(const QByteArray& data, const QHostAddress& to, quint16 port) {
  const bool toGroup = to == QHostAddress(QString::fromLatin1(DiscoveryService::multicastGroup));
  const bool refused = !open || (toGroup && _host->refusedSendsVia.contains(_via.toString()));
  // Refused sends are recorded as well; via is filled in only for sends to the group.
  _network->sent.append(SentDatagram{_host, data, to, toGroup ? _via : QHostAddress(), refused});
  if (refused) {
    return -1;
  }
  // Datagrams sent to any other port are recorded but reach no socket.
  if (port == DiscoveryService::discoveryPort) {
    _network->_transmit(ReceivedDatagram{data, _host->address});
  }
  return data.size();
}

std::optional<ReceivedDatagram> FakeSocket::receive() {
  if (_waiting.empty()) {
    return std::nullopt;
  }
  ReceivedDatagram next = std::move(_waiting.front());
  _waiting.pop_front();
  return next;
}

void FakeSocket::deliver(const ReceivedDatagram& datagram) {
  _waiting.push_back(datagram);
  // Queued, so a send never reaches a receiver's handler in the middle of the send; the check
  // skips the signal when the socket has closed or been drained by then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (open && !_waiting.empty()) {
          emit readyRead();
        }
      },
      Qt::QueuedConnection);
}

FakeHost& FakeDiscoveryNetwork::addHost(const QString& address) {
  auto host = std::make_unique<FakeHost>();
  host->address = QHostAddress(address);
  host->interfaces = {NetworkInterfaceAddresses{2, QStringLiteral("eth0"), {host->address}}};
  _hosts.push_back(std::move(host));
  return *_hosts.back();
}

DiscoveryPlatform FakeDiscoveryNetwork::platformFor(FakeHost& host) {
  DiscoveryPlatform platform;
  // Capturing the host by reference holds because hosts live behind unique_ptr in _hosts and are
  // never removed; binding any port other than the discovery port throws.
  platform.bindSocket = [this, &host](quint16 port) -> std::unique_ptr<DiscoverySocket> {
    ++host.binds;
    if (host.refuseBind || port != DiscoveryService::discoveryPort) {
      throw ConnectionError(QStringLiteral("bind refused"));
    }
    auto socket = std::make_unique<FakeSocket>(this, &host);
    // The returned unique_ptr owns the socket; host.socket and _sockets hold QPointers, which
    // become null once it is destroyed.
    host.socket = socket.get();
    _sockets.append(socket.get());
    return socket;
  };
  platform.listInterfaces = [&host] {
    if (host.refuseListing) {
      throw ConnectionError(QStringLiteral("listing refused"));
    }
    return host.interfaces;
  };
  platform.now = [&host] { return host.clock.now(); };
  return platform;
}

void FakeDiscoveryNetwork::inject(const QByteArray& bytes, const QString& from) {
  _transmit(ReceivedDatagram{bytes, QHostAddress(from)});
}

void FakeDiscoveryNetwork::inject(const Json& message, const QString& from) {
  inject(QByteArray::fromStdString(message.dump()), from);
}

QList<Json> FakeDiscoveryNetwork::messagesFrom(const FakeHost& host, const char* type) const {
  QList<Json> messages;
  for (const SentDatagram& datagram : sent) {
    // Only broadcast sends are counted here; sends to the multicast group are left out.
    if (datagram.from == &host && datagram.to == QHostAddress(QHostAddress::Broadcast)) {
      Json message = datagram.message();
      if (type == nullptr || message.value("type", "") == type) {
        messages.append(std::move(message));
      }
    }
  }
  return messages;
}

void FakeDiscoveryNetwork::_transmit(const ReceivedDatagram& datagram) {
  // Entries are never removed; destroyed sockets are skipped through their null QPointer, and
  // closed ones by the open flag.
  for (const QPointer<FakeSocket>& socket : std::as_const(_sockets)) {
    if (socket && socket->open) {
      socket->deliver(datagram);
    }
  }
}

}  // namespace discovery_testing
