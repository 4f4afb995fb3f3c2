/*
 * Takes the theme icon named by the application id, with the built-in image as fallback, and logs
 * which one was used.
 */
#include "shell/product_icon.h"

#include "base/host_log.h"
#include "base/product.h"

namespace shell {

QIcon ProductIcon() {
  QIcon icon = QIcon::fromTheme(product::ApplicationId(), QIcon(QStringLiteral(":/kestrovane/tray-icon.png")));
  qCDebug(lcHost).noquote() << "product icon:" << (icon.name().isEmpty() ? QStringLiteral("built in") : icon.name());
  return icon;
}

}  // namespace shell
