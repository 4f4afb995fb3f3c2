// Keeping the computer from suspending while a transfer runs in the
// background.
#pragma once

#include <memory>

#include <QDBusObjectPath>
#include <QObject>

#include "os/session_bus.h"

class QDBusPendingCallWatcher;

namespace os {

class KeepAwake {
 public:
  virtual ~KeepAwake() = default;
  // true asks the system to stay awake; false withdraws that request.
  virtual void SetRequired(bool required) = 0;
};

// An inhibition through the desktop portal (org.freedesktop.portal.Inhibit),
// else through org.freedesktop.ScreenSaver. Calls never block: requests go out
// asynchronously and a change of mind while one is on its way is applied when
// its answer arrives. Without a session bus nothing happens.
class DBusKeepAwake : public QObject, public KeepAwake {
 public:
  explicit DBusKeepAwake(BusProvider bus = SessionBus);
  ~DBusKeepAwake() override;

  void SetRequired(bool required) override;

 private:
  enum class State { idle, pending, held };
  void RequestPortal();
  void RequestScreenSaver();
  void OnHeld();
  void Withdraw();

  BusProvider bus_;
  std::optional<QDBusConnection> connection_;
  State state_ = State::idle;
  bool wanted_ = false;
  // Exactly one of these identifies a held inhibition.
  QDBusObjectPath portalRequest_;
  std::optional<uint> screenSaverCookie_;
};

}  // namespace os
