// The desktop's notification bubbles: one at a time, each replacing the last.
#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

#include "os/session_bus.h"

namespace os {

class Notifications {
 public:
  virtual ~Notifications() = default;
  // Replaces the notification shown before, if any.
  virtual void Show(const QString& title, const QString& body) = 0;
  // Closes the one shown; nothing when there is none.
  virtual void Clear() = 0;
  // `activated` runs when the user clicks the notification on screen (its
  // default action); null: nothing runs.
  virtual void SetActivated(std::function<void()> activated) = 0;
};

// org.freedesktop.Notifications on the session bus; works without a tray.
// Calls never block: at most one request is on its way, and what was asked
// meanwhile is sent when its answer arrives, so the newest wish always wins
// and the id to replace or close is known. Each notification has a default
// action, which the server invokes when it is clicked. Without a bus nothing
// happens.
class DBusNotifications : public QObject, public Notifications {
  Q_OBJECT
 public:
  explicit DBusNotifications(BusProvider bus = SessionBus);
  ~DBusNotifications() override;

  void Show(const QString& title, const QString& body) override;
  void Clear() override;
  void SetActivated(std::function<void()> activated) override;

 private slots:
  void OnActionInvoked(uint id, const QString& action);

 private:
  struct Wish {
    bool show = false;
    QString title;
    QString body;
  };
  void Request(Wish wish);
  void SendNext();

  BusProvider bus_;
  std::optional<QDBusConnection> connection_;
  bool inFlight_ = false;
  std::optional<Wish> next_;
  // The id the server gave the notification on screen; 0 for none.
  uint shownId_ = 0;
  std::function<void()> activated_;
};

}  // namespace os
