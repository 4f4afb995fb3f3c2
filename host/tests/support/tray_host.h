// What a desktop's tray host does with StatusNotifierItems: it runs the tray
// watcher (a fake one here, in a thread of its own) and talks to each item
// and its exported menu over the session bus.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QThread>
#include <QVariantList>

#include "tests/support/fake_dbus_services.h"

namespace test_support {

// The fake tray watcher, registered on the session bus under its own
// connection `name`, served from `thread`.
class TrayWatcher {
 public:
  TrayWatcher(QThread& thread, const QString& name);
  ~TrayWatcher();
  TrayWatcher(const TrayWatcher&) = delete;
  TrayWatcher& operator=(const TrayWatcher&) = delete;

  bool registered() const { return registered_; }
  // What each item registered: the name it gave and its caller's bus name.
  std::vector<std::pair<QString, QString>> Registrations();

 private:
  QDBusConnection connection_;
  FakeTrayWatcher* fake_ = new FakeTrayWatcher;
  bool registered_ = false;
};

// Calls a method of the item at `service` as a tray host does, without
// blocking the loop that may serve it; its reply (an error reply too), none
// when none came.
std::optional<QDBusMessage> CallTrayItem(const QString& service, const QString& interface, const QString& method,
                                         const QVariantList& arguments);
// The title of the item's tool tip; "(no answer)" when it gives none.
QString TrayItemToolTipTitle(const QString& service);

// Clicks the entry labelled `label` of the item's menu, as a tray host does
// when the user chooses it; false when there is no such entry.
bool ClickTrayMenuEntry(const QString& service, const QString& label);

}  // namespace test_support
