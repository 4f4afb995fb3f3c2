#include "os/host_services.h"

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
  return services;
}
