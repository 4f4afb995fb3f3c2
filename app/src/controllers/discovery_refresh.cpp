// The application's foreground state, and refreshing discovery when it comes
// to the foreground, when the host asks for a recovery, or on the refresh button.
#include "controllers/kestrovane_controller.h"
#include "services/discovery/discovery_service.h"
#include "shared/logging.h"

void KestrovaneController::setAppForeground(bool foreground) {
  if (_disposed) {
    return;
  }
  // Only a real change reaches discovery and the background mode, but every foreground report
  // schedules a refresh, so each repeated true report restarts both refresh timers.
  if (foreground != _isAppForeground) {
    _isAppForeground = foreground;
    if (_discovery) {
      _discovery->setForeground(foreground);
    }
    _syncBackgroundMode();
  }
  if (foreground) {
    _refreshDiscoveryForForegroundEntry();
  }
}

QCoro::Task<void> KestrovaneController::refreshNearbyDevices() {
  if (!_settings.visible || !_discovery) {
    co_return;
  }
  QPointer self(this);
  co_await _platform->enableMulticast();
  // The await may outlive the controller or its discovery service, so both are checked again
  // before refreshing.
  if (!_alive(self) || !_discovery) {
    co_return;
  }
  co_await _discovery->refresh();
}

void KestrovaneController::_refreshDiscoveryForForegroundEntry() {
  if (_isAppForeground && _settings.visible && _discovery) {
    _scheduleDiscoveryRecovery();
  }
}

void KestrovaneController::_scheduleDiscoveryRecovery() {
  if (_disposed || !_settings.visible || !_discovery) {
    return;
  }
  // Two refreshes, one soon and a follow-up later; calling again restarts both timers.
  _discoveryRefreshTimer.start(_environment.timings.discoveryRefreshDelay);
  _discoveryFollowUpTimer.start(_environment.timings.discoveryFollowUpDelay);
}

// A failure is caught and logged at debug level, so a refresh started from a timer never throws.
QCoro::Task<void> KestrovaneController::_runForegroundDiscoveryRefresh() {
  try {
    co_await refreshNearbyDevices();
  } catch (...) {
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane foreground discovery refresh failed: ") +
                                           logging::describe(std::current_exception());
  }
}
