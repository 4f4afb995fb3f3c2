// An in-memory LAN for discovery: every datagram sent to the multicast group
// or the broadcast address reaches every open socket, the sender's own too,
// as on a real network with multicast loopback. Hosts can be told to refuse
// binds, joins, sends or the interface listing, and their clock can be moved.
#pragma once

#include <deque>
#include <memory>

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include "models/json_fwd.h"
#include "services/discovery/discovery_service.h"

namespace discovery_testing {

// The time a host sees: the real time plus an offset, or frozen.
class FakeClock {
 public:
  Timestamp now() const;
  void advance(qint64 milliseconds) { _offsetMicroseconds += milliseconds * 1000; }
  // From now on only `advance` moves it.
  void freeze();

 private:
  std::optional<qint64> _frozenAt;
  qint64 _offsetMicroseconds = 0;
};

class FakeDiscoveryNetwork;
class FakeSocket;

struct FakeHost {
  QHostAddress address;  // the source of what it sends
  QList<NetworkInterfaceAddresses> interfaces;
  FakeClock clock;
  bool refuseListing = false;
  bool refuseBind = false;
  QSet<int> refusedJoins;             // interface indexes; 0 is the default interface
  QSet<QString> refusedSendsVia;      // outgoing multicast interfaces; "0.0.0.0" is the default
  int binds = 0;
  QList<int> joins;                   // every join attempt, 0 for the default interface
  QPointer<FakeSocket> socket;        // the last one bound

  bool hasOpenSocket() const;
};

struct SentDatagram {
  const FakeHost* from;
  QByteArray bytes;
  QHostAddress to;
  QHostAddress via;  // outgoing multicast interface at the time
  bool refused;
  Json message() const;
};

class FakeSocket final : public DiscoverySocket {
 public:
  FakeSocket(FakeDiscoveryNetwork* network, FakeHost* host) : _network(network), _host(host) {}

  void configure() override { configured = true; }
  bool joinGroup(const QHostAddress& group, const NetworkInterfaceAddresses* on) override;
  bool setMulticastInterface(const QHostAddress& address) override;
  qint64 send(const QByteArray& data, const QHostAddress& to, quint16 port) override;
  std::optional<ReceivedDatagram> receive() override;
  void close() override { open = false; }

  // A datagram arrives; readyRead follows from the event loop.
  void deliver(const ReceivedDatagram& datagram);
  // The socket breaks as if the system had ended it.
  void breakFromOutside() { emit failed(); }

  bool open = true;
  bool configured = false;

 private:
  FakeDiscoveryNetwork* _network;
  FakeHost* _host;
  QHostAddress _via{QHostAddress::AnyIPv4};
  std::deque<ReceivedDatagram> _waiting;
};

class FakeDiscoveryNetwork {
 public:
  // A host with one interface (index 2) holding its address.
  FakeHost& addHost(const QString& address);
  DiscoveryPlatform platformFor(FakeHost& host);

  // A datagram from a device that is not one of the hosts.
  void inject(const QByteArray& bytes, const QString& from);
  void inject(const Json& message, const QString& from);

  // The messages a host sent to the broadcast address, one per message it
  // sent, optionally only those of one type.
  QList<Json> messagesFrom(const FakeHost& host, const char* type = nullptr) const;

  QList<SentDatagram> sent;

 private:
  friend class FakeSocket;
  void _transmit(const ReceivedDatagram& datagram);

  std::deque<std::unique_ptr<FakeHost>> _hosts;
  QList<QPointer<FakeSocket>> _sockets;
};

}  // namespace discovery_testing
