#include "shell/product_icon.h"

#include "base/host_log.h"

namespace shell {

QString ApplicationId() { return QStringLiteral(KV_APPLICATION_ID); }

QIcon ProductIcon() {
  QIcon icon = QIcon::fromTheme(ApplicationId(), QIcon(QStringLiteral(":/kestrovane/tray-icon.png")));
  qCDebug(lcHost).noquote() << "product icon:" << (icon.name().isEmpty() ? QStringLiteral("built in") : icon.name());
  return icon;
}

}  // namespace shell
