// What the desktop shell shows of the application: whether this device is
// visible to nearby devices, the active transfer and the latest ones.
#pragma once

#include <optional>
#include <vector>

#include <QString>

namespace shell {

struct ShellTransferItem {
  QString title;
  QString item;
  QString stateKey;
  QString progressLabel;
  double progress = 0;
};

inline constexpr std::size_t kMaximumRecentTransfers = 3;

struct DesktopStatus {
  bool visible = true;
  std::optional<ShellTransferItem> activeTransfer;
  // At most kMaximumRecentTransfers, in the order received.
  std::vector<ShellTransferItem> recentTransfers;
};

inline constexpr char kProductName[] = "Kestrovane";
inline constexpr char kOpenCommandText[] = "Open Kestrovane";
inline constexpr char kQuitCommandText[] = "Quit Kestrovane";

// Limits of the icon's texts, in UTF-16 units.
inline constexpr qsizetype kMaximumTipUnits = 127;
inline constexpr qsizetype kMaximumNotificationTitleUnits = 63;
inline constexpr qsizetype kMaximumNotificationBodyUnits = 255;

// "Kestrovane", or "Kestrovane - " and the active transfer's progress label;
// cut to kMaximumTipUnits.
QString TrayTip(const DesktopStatus& status);

}  // namespace shell
