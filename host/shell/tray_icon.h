// The notification-area icon with its menu: a StatusNotifierItem where the
// desktop runs a tray watcher, the older embedded tray otherwise (Qt chooses).
#pragma once

#include <memory>

#include <QMenu>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include "os/session_bus.h"

class QAction;
class QDBusServiceWatcher;

namespace shell {

inline constexpr char kTrayWatcherService[] = "org.kde.StatusNotifierWatcher";

class TrayIcon : public QObject {
  Q_OBJECT
 public:
  // `bus` is where a returning tray watcher is noticed.
  explicit TrayIcon(os::BusProvider bus = os::SessionBus);
  ~TrayIcon() override;

  // Adds the icon, with the tip "Kestrovane", unless it is added already;
  // whether a tray took it.
  bool Ensure();
  bool added() const { return added_; }
  void SetTip(const QString& tip);
  QString tip() const { return icon_.toolTip(); }
  // The icon's place on the screen; empty when the desktop does not tell.
  QRect Geometry() const;

  QMenu* menu() { return &menu_; }
  QAction* openAction() const { return openAction_; }
  QAction* quitAction() const { return quitAction_; }
  QSystemTrayIcon* icon() { return &icon_; }

 signals:
  // Any interaction with the icon or its menu.
  void interacted();
  // A single click.
  void toggleRequested();
  // A double click, or Open in the menu.
  void openRequested();
  void quitRequested();
  // Just before the menu opens.
  void menuAboutToShow();
  // The tray watcher came (back): the icon has to be added again.
  void trayRestarted();

 private:
  void OnActivated(QSystemTrayIcon::ActivationReason reason);

  QMenu menu_;
  QAction* openAction_;
  QAction* quitAction_;
  QSystemTrayIcon icon_;
  std::unique_ptr<QDBusServiceWatcher> watcher_;
  bool added_ = false;
};

}  // namespace shell
