// The desktop services that the host's channel handlers use, as one bundle so
// that tests can hand in fakes.
#pragma once

#include <functional>
#include <memory>

#include "os/clipboard.h"
#include "os/desktop_launcher.h"
#include "os/file_dialog.h"
#include "os/file_revealer.h"
#include "os/keep_awake.h"
#include "os/notifications.h"
#include "os/session_bus.h"

struct HostServices {
  std::shared_ptr<os::Clipboard> clipboard;
  std::shared_ptr<os::DesktopLauncher> launcher;
  std::shared_ptr<os::FileRevealer> revealer;
  std::shared_ptr<os::KeepAwake> keepAwake;
  std::shared_ptr<os::FileDialog> fileDialog;
  std::shared_ptr<os::Notifications> notifications;
  // Where logind tells of a resume from suspend.
  os::BusProvider systemBus;
  // Whether the desktop has a notification area that can show the icon now.
  std::function<bool()> notificationArea;
};

// The real services of this desktop session.
HostServices SystemHostServices();
