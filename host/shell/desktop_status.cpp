/*
 * Builds the tray icon's tooltip from the product name and the active transfer's progress label.
 */
#include "shell/desktop_status.h"

#include "base/text_conversion.h"

namespace shell {

QString TrayTip(const DesktopStatus& status) {
  QString tip = QString::fromLatin1(kProductName);
  if (status.activeTransfer) {
    tip += QStringLiteral(" - ") + status.activeTransfer->progressLabel;
  }
  return CutToUnits(tip, kMaximumTipUnits);
}

}  // namespace shell
