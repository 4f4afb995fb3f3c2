#include "os/host_services.h"

#include <QSystemTrayIcon>

#include "os/resume_watcher.h"

HostServices SystemHostServices() {
  HostServices services;
  services.clipboard = os::SystemClipboard();
  services.launcher = os::SystemLauncher();
  services.revealer = std::make_shared<os::DBusFileRevealer>(services.launcher);
  services.keepAwake = std::make_shared<os::DBusKeepAwake>();
  services.fileDialog = os::SystemFileDialog();
  services.notifications = std::make_shared<os::DBusNotifications>();
  services.systemBus = os::SystemBus;
  // Asked each time: a panel may start or stop while the program runs.
  services.notificationArea = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
  return services;
}
