#include "os/desktop_launcher.h"

#include <QDesktopServices>

namespace os {
namespace {

class QtDesktopLauncher : public DesktopLauncher {
 public:
  bool Open(const QUrl& url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};

}  // namespace

std::shared_ptr<DesktopLauncher> SystemLauncher() { return std::make_shared<QtDesktopLauncher>(); }

}  // namespace os
