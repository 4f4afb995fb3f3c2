// A D-Bus session bus of the test's own (dbus-daemon), so that desktop
// services can be faked on it.
#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace test_support {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();

  bool started() const { return !address_.isEmpty(); }
  QString address() const { return address_; }
  // The connection named `name` to this bus, made on first use.
  QDBusConnection Connect(const QString& name);

 private:
  QStringList names_;
  QProcess daemon_;
  QString address_;
};

}  // namespace test_support
