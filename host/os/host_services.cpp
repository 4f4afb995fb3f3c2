#include "os/host_services.h"

HostServices SystemHostServices() {
  HostServices services;
  services.clipboard = os::SystemClipboard();
  services.launcher = os::SystemLauncher();
  services.revealer = std::make_shared<os::DBusFileRevealer>(services.launcher);
  services.keepAwake = std::make_shared<os::DBusKeepAwake>();
  return services;
}
