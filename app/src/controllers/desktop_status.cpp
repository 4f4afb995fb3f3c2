// The desktop status (tray tip and status window): one update a short while
// after a change, which later changes join. A timer that each change
// restarted would send nothing while a transfer reports faster than that.
#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"

namespace {
constexpr qsizetype recentTransfers = 3;
}

void KestrovaneController::_scheduleDesktopShellSync() {
  if (!_desktopShellReady || _disposed || _desktopShellSyncTimer.isActive()) {
    return;
  }
  _desktopShellSyncTimer.start(_environment.timings.desktopShellDebounce);
}

void KestrovaneController::_sendDesktopShell() {
  if (_disposed) {
    return;
  }
  QSet<QString> activeIds;
  for (const TransferRecord& record : _activeTransfers) {
    activeIds.insert(record.id);
  }
  QList<TransferRecord> recent;
  for (const TransferRecord& record : _history) {
    if (recent.size() == recentTransfers) {
      break;
    }
    if (!activeIds.contains(record.id)) {
      recent.append(record);
    }
  }
  startLogged(_platform->updateDesktopShell(_settings.visible, activeTransfer(), recent),
              QStringLiteral("Kestrovane desktop status is unavailable: "));
}
