/*
 * Starts a private dbus-daemon and hands out named connections to it. The address the daemon
 * prints as its first line of output marks the bus as started. Each connection name is recorded so
 * the destructor can drop every one of them before the daemon is killed.
 */
#include "tests/support/private_bus.h"

namespace test_support {

PrivateBus::PrivateBus() {
  daemon_.setProcessChannelMode(QProcess::SeparateChannels);
  daemon_.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
  if (!daemon_.waitForStarted(5000)) {
    return;
  }
  // Waits until a whole line is there; if the daemon prints none within the wait, address_ stays
  // empty and started() is false.
  while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
  }
  address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

PrivateBus::~PrivateBus() {
  // Connections are kept by name for the whole process: a later bus must not
  // get these.
  for (const QString& name : names_) {
    QDBusConnection::disconnectFromBus(name);
  }
  if (daemon_.state() != QProcess::NotRunning) {
    daemon_.kill();
    daemon_.waitForFinished(5000);
  }
}

QDBusConnection PrivateBus::Connect(const QString& name) {
  // Adding the address keeps one `name` on two buses apart.
  const QString unique = name + QLatin1Char('@') + address_;
  if (!names_.contains(unique)) {
    names_.append(unique);
  }
  return QDBusConnection::connectToBus(address_, unique);
}

}  // namespace test_support
