// The UDP socket that discovery talks through. The real one is a QUdpSocket;
// tests put an in-memory network behind the same interface.
#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include "services/network_interfaces.h"
#include "shared/errors.h"

struct ReceivedDatagram {
  QByteArray data;
  QHostAddress sender;
};

class DiscoverySocket : public QObject {
  Q_OBJECT

 public:
  // Enables broadcast and sets the multicast hop limit to 1; throws
  // ConnectionError when the system refuses.
  virtual void configure() = 0;
  // Joins the group on the interface, or on the default interface when there
  // is none; false when the system refused.
  virtual bool joinGroup(const QHostAddress& group, const NetworkInterfaceAddresses* on) = 0;
  // The outgoing interface of multicast datagrams, by one of its addresses
  // (the any-address selects the system's default); false when refused.
  virtual bool setMulticastInterface(const QHostAddress& address) = 0;
  // Bytes sent, or -1 when the system refused.
  virtual qint64 send(const QByteArray& data, const QHostAddress& to, quint16 port) = 0;
  // The next waiting datagram, or none.
  virtual std::optional<ReceivedDatagram> receive() = 0;
  virtual void close() = 0;

 signals:
  void readyRead();
  // The socket failed or was closed from outside; it delivers nothing more.
  void failed();
};

namespace discovery_socket {

// A UDP socket on 0.0.0.0:port that shares its address with other sockets.
// Throws ConnectionError when the bind fails.
std::unique_ptr<DiscoverySocket> bindUdp(quint16 port);

}  // namespace discovery_socket
