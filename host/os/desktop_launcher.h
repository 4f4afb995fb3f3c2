// Opening web links, files and folders with the user's preferred programs.
#pragma once

#include <chrono>
#include <memory>

#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

namespace os {

class DesktopLauncher {
 public:
  virtual ~DesktopLauncher() = default;
  // True once a program has taken `url`; false when the desktop reports that
  // none could open it.
  virtual QCoro::Task<bool> Open(QUrl url) = 0;
};

// The desktop's opener program (xdg-open), which hands `url` to the user's
// preferred program and says by its exit status whether one took it. An
// opener still running after `verdictTime` is running that program itself
// (generic desktops start it in the foreground): that counts as opened. The
// opener runs in a session of its own and outlives this program.
std::shared_ptr<DesktopLauncher> SystemLauncher(QString opener = QStringLiteral("xdg-open"),
                                                std::chrono::milliseconds verdictTime = std::chrono::seconds(5));

}  // namespace os
