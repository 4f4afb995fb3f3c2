// Opening web links, files and folders with the user's preferred programs.
#pragma once

#include <memory>

#include <QUrl>

namespace os {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // False when the desktop reports that it could not open `url`.
  virtual bool Open(const QUrl& url) = 0;
};

// QDesktopServices: hands the link to the desktop's opener without waiting
// for the program it starts.
std::shared_ptr<DesktopLauncher> SystemLauncher();

}  // namespace os
