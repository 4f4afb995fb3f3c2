/*
 * Implements `DiscoverySocket` over a QUdpSocket bound to the IPv4 any-address on a shared port;
 * `bindUdp` creates it and turns a failed bind into `ConnectionError`. `readyRead` passes straight
 * through, while `failed` comes from a disconnect or from an error Qt reports outside this
 * object's own calls, which the `Call` guard marks. Broadcast, multicast TTL and the outgoing
 * interface are set on the descriptor with setsockopt.
 */
#include "services/discovery/discovery_socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace {

class UdpDiscoverySocket final : public DiscoverySocket {
 public:
  UdpDiscoverySocket() {
    connect(&_socket, &QUdpSocket::readyRead, this, &DiscoverySocket::readyRead);
    connect(&_socket, &QUdpSocket::disconnected, this, &DiscoverySocket::failed);
    // Qt also reports the errors of our own calls here; those calls report them
    // by their results, so only errors from outside them end the socket.
    connect(&_socket, &QUdpSocket::errorOccurred, this, [this] {
      if (!_inCall) {
        emit failed();
      }
    });
  }

  bool bind(quint16 port) {
    const Call call(this);
    // Shared address and reuse let more than one socket bind the discovery port.
    return _socket.bind(QHostAddress::AnyIPv4, port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint);
  }

  QString errorString() const { return _socket.errorString(); }

  void configure() override {
    const int one = 1;
    // A TTL of 1 keeps multicast on the local link.
    const int hops = 1;
    const int fd = static_cast<int>(_socket.socketDescriptor());
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0 ||
        ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) {
      // `_bind` catches this, closes the socket and rethrows.
      throw ConnectionError(QStringLiteral("The discovery socket could not be configured."));
    }
  }

  bool joinGroup(const QHostAddress& group, const NetworkInterfaceAddresses* on) override {
    const Call call(this);
    if (on == nullptr) {
      return _socket.joinMulticastGroup(group);
    }
    // The interface is found by index; one that has gone away makes the join return false.
    const QNetworkInterface networkInterface = QNetworkInterface::interfaceFromIndex(on->index);
    return networkInterface.isValid() && _socket.joinMulticastGroup(group, networkInterface);
  }

  bool setMulticastInterface(const QHostAddress& address) override {
    in_addr value{};
    // `toIPv4Address` gives host order, hence `htonl`; a non-IPv4 address gives 0, the
    // any-address.
    value.s_addr = htonl(address.toIPv4Address());
    return ::setsockopt(static_cast<int>(_socket.socketDescriptor()), IPPROTO_IP, IP_MULTICAST_IF,
                        &value, sizeof value) == 0;
  }

  qint64 send(const QByteArray& data, const QHostAddress& to, quint16 port) override {
    const Call call(this);
    return _socket.writeDatagram(data, to, port);
  }

  std::optional<ReceivedDatagram> receive() override {
    // No datagram and an invalid one both return nullopt, which `_receive` takes as drained.
    if (!_socket.hasPendingDatagrams()) {
      return std::nullopt;
    }
    const QNetworkDatagram datagram = _socket.receiveDatagram();
    if (!datagram.isValid()) {
      return std::nullopt;
    }
    return ReceivedDatagram{datagram.data(), datagram.senderAddress()};
  }

  void close() override {
    const Call call(this);
    _socket.close();
  }

 private:
  struct Call {
    // Keeps the outer value, so a nested call leaves the flag set until the outermost ends.
    explicit Call(UdpDiscoverySocket* socket) : _socket(socket), _outer(socket->_inCall) {
      socket->_inCall = true;
    }
    ~Call() { _socket->_inCall = _outer; }
    UdpDiscoverySocket* _socket;
    bool _outer;
  };

  QUdpSocket _socket;
  bool _inCall = false;
};

}  // namespace

namespace discovery_socket {

std::unique_ptr<DiscoverySocket> bindUdp(quint16 port) {
  auto socket = std::make_unique<UdpDiscoverySocket>();
  if (!socket->bind(port)) {
    throw ConnectionError(
        QStringLiteral("The discovery port %1 could not be opened: %2").arg(port).arg(socket->errorString()));
  }
  return socket;
}

}  // namespace discovery_socket
