// Tells when the computer wakes up from suspend, from logind on the system bus.
#pragma once

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QObject>

#include "os/session_bus.h"

namespace os {

// The system bus when it can be reached (DBUS_SYSTEM_BUS_ADDRESS or the
// standard socket).
std::optional<QDBusConnection> SystemBus();

// Calls `resumed` for each PrepareForSleep(false) of
// org.freedesktop.login1.Manager. Without a bus it never does.
class ResumeWatcher : public QObject {
  Q_OBJECT
 public:
  ResumeWatcher(BusProvider bus, std::function<void()> resumed);
  // Whether the subscription was made.
  bool watching() const { return watching_; }

 private slots:
  void OnPrepareForSleep(bool start);

 private:
  std::function<void()> resumed_;
  bool watching_ = false;
};

}  // namespace os
