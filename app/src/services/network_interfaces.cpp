/*
 * Builds the interface listing from QNetworkInterface, keeping only the IPv4 addresses of each
 * interface that are neither loopback nor link-local and dropping any interface left with none;
 * signature then flattens such a listing into one text so that two listings can be compared by
 * value.
 */
#include "services/network_interfaces.h"

#include <QNetworkInterface>
#include <QStringList>

namespace network_interfaces {

QList<NetworkInterfaceAddresses> list() {
  QList<NetworkInterfaceAddresses> result;
  const auto all = QNetworkInterface::allInterfaces();
  for (const QNetworkInterface& networkInterface : all) {
    NetworkInterfaceAddresses entry{networkInterface.index(), networkInterface.name(), {}};
    const auto entries = networkInterface.addressEntries();
    for (const QNetworkAddressEntry& address : entries) {
      const QHostAddress ip = address.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback() && !ip.isLinkLocal()) {
        entry.addresses.append(ip);
      }
    }
    if (!entry.addresses.isEmpty()) {
      result.append(entry);
    }
  }
  return result;
}

QString signature(const QList<NetworkInterfaceAddresses>& interfaces) {
  QStringList parts;
  for (const NetworkInterfaceAddresses& entry : interfaces) {
    for (const QHostAddress& address : entry.addresses) {
      parts.append(QString::number(entry.index) + QLatin1Char(':') + address.toString());
    }
  }
  parts.sort();
  return parts.join(QLatin1Char(','));
}

}  // namespace network_interfaces
