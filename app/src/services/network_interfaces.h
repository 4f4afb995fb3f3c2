// The machine's network interfaces as discovery and the browser receiver see
// them: IPv4 addresses only, without loopback and link-local ones.
#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

struct NetworkInterfaceAddresses {
  int index = 0;  // the operating system's interface index
  QString name;
  QList<QHostAddress> addresses;  // never empty in a listing

  bool operator==(const NetworkInterfaceAddresses&) const = default;
};

namespace network_interfaces {

// Interfaces in the operating system's order; those left without an address
// are not listed.
QList<NetworkInterfaceAddresses> list();

// "index:address" for every address of every interface, sorted and joined
// with ","; a different text means the network changed.
QString signature(const QList<NetworkInterfaceAddresses>& interfaces);

}  // namespace network_interfaces
