// Background mode: what the host keeps showing (and whether it keeps the
// computer awake) while the application is not in the foreground.
#include "controllers/background_mode_rules.h"
#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "services/transfer/incoming_transfer_session.h"

void KestrovaneController::_syncBackgroundMode() {
  if (_disposed) {
    return;
  }
  const background_mode_rules::BackgroundMode mode = background_mode_rules::backgroundMode(
      _isAppForeground, _settings.visible, _pendingIncoming ? &_pendingIncoming->details() : nullptr, _activeTransfers);
  startLogged(_platform->setBackgroundMode(mode.enabled, mode.title, mode.body, mode.transferInProgress,
                                           mode.transferredBytes, mode.totalBytes),
              QStringLiteral("Kestrovane background mode is unavailable: "));
}
