// The Settings and About sections' operations: each setting, the devices
// trusted for automatic screenshots, the browser receiver and the web pages.
#include <QUrl>

#include "controllers/kestrovane_controller.h"
#include "services/discovery/discovery_service.h"
#include "shared/errors.h"
#include "shared/formatters.h"
#include "shared/logging.h"

// An empty label, never a partial one, when the version is not loaded or either part is empty;
// version "2.1" with build "40" gives "Version 2.1 · Build 40".
QString KestrovaneController::appVersionLabel() const {
  if (!_appVersion || _appVersion->version.isEmpty() || _appVersion->buildNumber.isEmpty()) {
    return QString();
  }
  return QStringLiteral("Version ") + _appVersion->version + QStringLiteral(" · Build ") + _appVersion->buildNumber;
}

// Replaces the whole settings value with a copy that applies `changes`; each setter below calls it
// and then notifies and persists on its own.
void KestrovaneController::_changeSettings(const KestrovaneSettingsChanges& changes) {
  _settings = _settings.copyWith(changes);
}

// An unchanged value returns before notifying or writing. No host call is involved, so the state
// changes first and the save follows.
QCoro::Task<void> KestrovaneController::setAutoAcceptTransfers(bool value) {
  if (value == _settings.autoAcceptTransfers) {
    co_return;
  }
  _changeSettings({.autoAcceptTransfers = value});
  _notify();
  co_await _persistSettings();
}

// The host is changed first and the setting only after that succeeded, so a failure leaves the
// settings as they were and only shows an error.
QCoro::Task<void> KestrovaneController::setLaunchAtStartup(bool value) {
  if (value == _settings.launchAtStartup) {
    co_return;
  }
  // The guard lets each step after a suspension see whether the controller was destroyed
  // meanwhile; then nothing of it is touched.
  QPointer self(this);
  bool changedOnHost = true;
  try {
    co_await _platform->setLaunchAtStartup(value);
  } catch (...) {
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane startup setting failed: ") +
                                           logging::describe(std::current_exception());
    changedOnHost = false;
  }
  if (!_alive(self)) {
    co_return;
  }
  if (!changedOnHost) {
    _errorMessage = QStringLiteral("Launch at startup could not be changed.");
    _notify();
    co_return;
  }
  _changeSettings({.launchAtStartup = value});
  _notify();
  co_await _persistSettings();
}

// The new value is applied and shown before discovery is switched, then rolled back on failure.
// Background mode is synced in both cases, but only success is persisted.
QCoro::Task<void> KestrovaneController::setVisible(bool value) {
  if (value == _settings.visible) {
    co_return;
  }
  QPointer self(this);
  const bool previous = _settings.visible;
  _changeSettings({.visible = value});
  _notify();
  // Without a discovery service the change is a plain setting and goes straight to the save.
  if (_discovery) {
    bool switched = true;
    try {
      co_await _discovery->setEnabled(value);
    } catch (...) {
      logging::passedOver(lcController, "switching discovery");
      switched = false;
    }
    if (!_alive(self)) {
      co_return;
    }
    if (!switched) {
      // A failed start left discovery enabled; its heartbeat would bind later
      // and announce a device the user sees as hidden.
      if (value && _discovery) {
        try {
          co_await _discovery->setEnabled(false);
        } catch (...) {
          logging::passedOver(lcController, "switching discovery off again");
        }
        if (!_alive(self)) {
          co_return;
        }
      }
      // The rollback needs no save: the settings file was never written with the new value.
      _changeSettings({.visible = previous});
      _errorMessage = QStringLiteral("Visibility could not be changed.");
      _syncBackgroundMode();
      _notify();
      co_return;
    }
  }
  _syncBackgroundMode();
  co_await _persistSettings();
}

// Validation throws ArgumentError before anything changes. The comparison uses the normalised
// name, so input that normalises to the current folder returns early.
QCoro::Task<void> KestrovaneController::updateReceiveFolderName(QString name) {
  if (const std::optional<QString> message = KestrovaneSettings::validateFolderName(name)) {
    throw ArgumentError(*message, QStringLiteral("name"));
  }
  const QString folder = KestrovaneSettings::normaliseFolderName(name);
  if (folder == _settings.receiveFolderName) {
    co_return;
  }
  QPointer self(this);
  bool changedOnHost = true;
  try {
    // The host folder is renamed before the setting changes, as with launch at startup; failure
    // only sets the error message.
    co_await _platform->setReceiveFolderName(folder);
  } catch (...) {
    logging::passedOver(lcController, "renaming the receive folder");
    changedOnHost = false;
  }
  if (!_alive(self)) {
    co_return;
  }
  if (!changedOnHost) {
    _errorMessage = QStringLiteral("The receive folder could not be changed.");
    _notify();
    co_return;
  }
  _changeSettings({.receiveFolderName = folder});
  _notify();
  co_await _persistSettings();
}

// The device name involves no host call, so it changes at once and is pushed to every live
// consumer: the transfer service, each outgoing service, discovery and the browser receiver, each
// only if present.
QCoro::Task<void> KestrovaneController::updateDeviceName(QString name) {
  if (const std::optional<QString> message = KestrovaneSettings::validateDeviceName(name)) {
    throw ArgumentError(*message, QStringLiteral("name"));
  }
  const QString deviceName = KestrovaneSettings::normaliseDeviceName(name);
  if (deviceName == _settings.deviceName) {
    co_return;
  }
  _changeSettings({.deviceName = deviceName});
  if (_transferService) {
    _transferService->setDeviceName(deviceName);
  }
  for (auto& [id, service] : _outgoingServices) {
    service->setDeviceName(deviceName);
  }
  if (_discovery) {
    _discovery->updateDeviceName(deviceName);
  }
  if (_webReceiver) {
    _webReceiver->setDeviceName(deviceName);
  }
  _notify();
  co_await _persistSettings();
}

// Shared by adding and removing a source; discovery receives only the ids of the trusted devices,
// not their names or keys.
void KestrovaneController::_updateScreenshotSources(const TrustedScreenshotDeviceMap& sources) {
  _changeSettings({.automaticScreenshotSources = sources});
  if (_discovery) {
    _discovery->updateAutomaticScreenshotSourceIds(sources.ids());
  }
  _notify();
}

// Edits a copy of the map and hands it over whole, so the settings only ever hold a finished map.
QCoro::Task<void> KestrovaneController::setAutomaticScreenshotSource(NearbyPeer peer) {
  TrustedScreenshotDeviceMap sources = _settings.automaticScreenshotSources;
  sources.set(TrustedScreenshotDevice{peer.id, peer.name, peer.publicKey});
  _updateScreenshotSources(sources);
  co_await _persistSettings();
}

QCoro::Task<void> KestrovaneController::removeAutomaticScreenshotSource(QString id) {
  TrustedScreenshotDeviceMap sources = _settings.automaticScreenshotSources;
  sources.remove(id);
  _updateScreenshotSources(sources);
  co_await _persistSettings();
}

// Success leaves `error` empty and so clears any earlier message; failure keeps the earlier
// session and sets the message. Without a receiver it only clears the error and notifies.
QCoro::Task<void> KestrovaneController::startWebReceiver() {
  QPointer self(this);
  std::optional<QString> error;
  if (_webReceiver) {
    try {
      const WebReceiverSession session = co_await _webReceiver->start();
      if (!_alive(self)) {
        co_return;
      }
      _webReceiverSession = session;
    } catch (...) {
      logging::passedOver(lcController, "starting the browser receiver");
      error = QStringLiteral("The browser receiver could not start on this network.");
    }
    if (!_alive(self)) {
      co_return;
    }
  }
  _errorMessage = error;
  _notify();
}

// The session is dropped only after stop() returns; an exception from stop() propagates and leaves
// the session in place.
QCoro::Task<void> KestrovaneController::stopWebReceiver() {
  QPointer self(this);
  if (_webReceiver) {
    co_await _webReceiver->stop();
    if (!_alive(self)) {
      co_return;
    }
  }
  _webReceiverSession.reset();
  _notify();
}

// Without a session the empty string makes _copyWebReceiverValue return false without touching the
// clipboard.
QCoro::Task<bool> KestrovaneController::copyWebReceiverAddress() {
  const QString url = _webReceiverSession ? _webReceiverSession->url : QString();
  const bool copied =
      co_await _copyWebReceiverValue(url, QStringLiteral("The browser receiver address could not be copied."));
  co_return copied;
}

QCoro::Task<bool> KestrovaneController::copyWebReceiverCode() {
  // The clipboard gets the code in its compact form from formatters, not the form kept in the
  // session.
  const QString code = _webReceiverSession ? formatters::compactVerificationCode(_webReceiverSession->code) : QString();
  const bool copied = co_await _copyWebReceiverValue(code, QStringLiteral("The one-time code could not be copied."));
  co_return copied;
}

// Returns false, leaving the error message alone, when there is no session or nothing to copy.
// Otherwise success clears the shared error message and failure sets it to `failureText`.
QCoro::Task<bool> KestrovaneController::_copyWebReceiverValue(QString value, QString failureText) {
  if (!_webReceiverSession || value.isEmpty()) {
    co_return false;
  }
  QPointer self(this);
  bool copied = true;
  try {
    co_await _platform->writeClipboardText(value);
  } catch (...) {
    logging::passedOver(lcController, "copying a browser receiver value");
    copied = false;
  }
  // A destroyed controller still gets its result returned, but none of its state is touched.
  if (!_alive(self)) {
    co_return copied;
  }
  if (copied) {
    _errorMessage.reset();
  } else {
    _errorMessage = failureText;
  }
  _notify();
  co_return copied;
}

// Any failure to open is caught and shown as `failureText`, so callers never see an exception;
// success clears an earlier error.
QCoro::Task<void> KestrovaneController::_openExternalPage(QString address, QString failureText) {
  QPointer self(this);
  bool opened = true;
  try {
    co_await _platform->openExternalUrl(QUrl(address));
  } catch (...) {
    logging::passedOver(lcController, "opening a web page");
    opened = false;
  }
  if (!_alive(self)) {
    co_return;
  }
  if (opened) {
    _errorMessage.reset();
  } else {
    _errorMessage = failureText;
  }
  _notify();
}

QCoro::Task<void> KestrovaneController::openTermsPage() {
  co_await _openExternalPage(termsPage, QStringLiteral("The terms and conditions could not be opened."));
}

QCoro::Task<void> KestrovaneController::openPrivacyPage() {
  co_await _openExternalPage(privacyPage, QStringLiteral("The privacy policy could not be opened."));
}

QCoro::Task<void> KestrovaneController::openSupportPage() {
  co_await _openExternalPage(supportPage, QStringLiteral("The support page could not be opened."));
}
