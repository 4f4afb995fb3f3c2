// Showing a received file in the file manager.
#pragma once

#include <memory>

#include <QString>
#include <qcoro/qcorotask.h>

#include "os/desktop_launcher.h"
#include "os/session_bus.h"

namespace os {

class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // False when neither the file nor its folder could be shown.
  virtual QCoro::Task<bool> Reveal(QString path) = 0;
};

// Asks the file manager on the session bus to select the file
// (org.freedesktop.FileManager1.ShowItems, time-limited); without one, opens
// the file's folder through `launcher`.
class DBusFileRevealer : public FileRevealer {
 public:
  DBusFileRevealer(std::shared_ptr<DesktopLauncher> launcher, BusProvider bus = SessionBus);
  QCoro::Task<bool> Reveal(QString path) override;

 private:
  std::shared_ptr<DesktopLauncher> launcher_;
  BusProvider bus_;
};

}  // namespace os
