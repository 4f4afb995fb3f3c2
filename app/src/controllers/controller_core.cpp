// Construction, the start-up order, the teardown and the operations every
// other part of the controller uses.
#include <vector>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "controllers/selection_rules.h"
#include "controllers/state_file_rules.h"
#include "services/discovery/discovery_service.h"
#include "services/transfer/incoming_transfer_session.h"
#include "shared/errors.h"
#include "shared/logging.h"

namespace {

// Key functions for the list models: items are matched by their id.
QString recordKey(const TransferRecord& record) { return record.id; }
QString peerKey(const NearbyPeer& peer) { return peer.id; }

// The services go on being disposed after the controller let go of them;
// each lives until its own teardown has ended. The bridge is kept for them.
// Quitting is not cancelling: a running transfer is first broken off without
// a word to the other device, which then keeps what it has for the resume
// after the next start (a cancel would make it delete that).
QCoro::Task<void> disposeTransferService(std::shared_ptr<TransferService> service,
                                         std::shared_ptr<PlatformService> platform) {
  // Each step's exception is logged and swallowed, so one failing teardown never stops awaitAll
  // from reaching the others. The shared_ptr parameters keep the service alive until this
  // coroutine ends.
  try {
    co_await service->pauseActiveTransfer();
    co_await service->dispose();
  } catch (...) {
    logging::passedOver(lcController, "disposing a transfer service");
  }
}

// The task now owns the discovery service and destroys it once dispose has finished.
QCoro::Task<void> disposeDiscovery(std::unique_ptr<DiscoveryService> discovery) {
  try {
    co_await discovery->dispose();
  } catch (...) {
    logging::passedOver(lcController, "disposing discovery");
  }
}

QCoro::Task<void> stopWebReceiverService(std::unique_ptr<WebReceiveService> receiver,
                                         std::shared_ptr<PlatformService> platform) {
  try {
    co_await receiver->stop();
  } catch (...) {
    logging::passedOver(lcController, "stopping the browser receiver");
  }
}

QCoro::Task<void> disposePlatform(std::shared_ptr<PlatformService> platform) {
  try {
    // The host is told to leave background mode before the platform is disposed. dispose runs even
    // when that call failed, because it sits outside the try.
    co_await platform->setBackgroundMode(false, QStringLiteral("Kestrovane"), QString(), false, 0, 0);
  } catch (...) {
    logging::passedOver(lcController, "turning background mode off");
  }
  platform->dispose();
}

// The tasks are awaited one after another. Because each has already started, this only waits for
// each of them to finish.
QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> tasks) {
  for (QCoro::Task<void>& task : tasks) {
    co_await std::move(task);
  }
}

}  // namespace

const QString KestrovaneController::termsPage = QStringLiteral("https://kestrovane.app/terms");
const QString KestrovaneController::privacyPage = QStringLiteral("https://kestrovane.app/privacy");
const QString KestrovaneController::supportPage = QStringLiteral("https://kestrovane.app/donate");

// The platform service is built from the environment's messenger, and every model is parented to
// the controller. Each connection to the platform goes into _subscriptions, so _disposeServices
// can cut all of them at once.
KestrovaneController::KestrovaneController(ControllerEnvironment environment, QObject* parent)
    : QObject(parent),
      _environment(std::move(environment)),
      _platform(std::make_shared<PlatformService>(*_environment.messenger)),
      _peersModel(new RecordListModel<NearbyPeer>(peerKey, this)),
      _selectedPeersModel(new RecordListModel<NearbyPeer>(peerKey, this)),
      _selectedFilesModel(new RecordListModel<ShareFile>(selection_rules::identityKey, this)),
      _activeTransfersModel(new RecordListModel<TransferRecord>(recordKey, this)),
      _completedOutgoingModel(new RecordListModel<TransferRecord>(recordKey, this)),
      _completedIncomingModel(new RecordListModel<TransferRecord>(recordKey, this)),
      _historyModel(new RecordListModel<TransferRecord>(recordKey, this)),
      _lateReceivedItems(std::make_shared<LateReceivedItems>()) {
  _platform->listenForEvents();
  _subscriptions.append(
      connect(_platform.get(), &PlatformService::droppedFiles, this, &KestrovaneController::_handleDroppedFiles));
  _subscriptions.append(
      connect(_platform.get(), &PlatformService::dragActive, this, &KestrovaneController::_handleDragActive));
  _subscriptions.append(connect(_platform.get(), &PlatformService::discoveryRecoveryRequests, this,
                                &KestrovaneController::_scheduleDiscoveryRecovery));
  _subscriptions.append(connect(_platform.get(), &PlatformService::automaticScreenshotFiles, this,
                                [this](const ShareFile& file) {
                                  startLogged(_handleAutomaticScreenshot(file),
                                              QStringLiteral("Kestrovane automatic screenshot failed: "));
                                }));
  // This connection is kept apart from _subscriptions because dispose cuts it first, before the
  // services are torn down.
  _desktopShellListener =
      connect(this, &KestrovaneController::changed, this, &KestrovaneController::_scheduleDesktopShellSync);

  // All five timers are single-shot, so each must be started again explicitly to fire again.
  for (QTimer* timer : {&_discoveryRefreshTimer, &_discoveryFollowUpTimer, &_desktopShellSyncTimer,
                        &_discoveryWaitTimer, &_progressTimer}) {
    timer->setSingleShot(true);
  }
  // When the wait ends, the queue pump runs whether or not the peers were heard. Clearing
  // _awaitingDiscovery releases the held-back entries.
  connect(&_discoveryWaitTimer, &QTimer::timeout, this, [this] {
    _awaitingDiscovery.clear();
    _startQueuePump();
  });
  connect(&_progressTimer, &QTimer::timeout, this, &KestrovaneController::_showProgress);
  connect(&_desktopShellSyncTimer, &QTimer::timeout, this, &KestrovaneController::_sendDesktopShell);
  connect(&_discoveryRefreshTimer, &QTimer::timeout, this, [this] {
    // _discovery is checked because the timer can fire before start-up creates the service or
    // after _disposeServices has moved it away.
    if (_settings.visible && _discovery) {
      startLogged(_runForegroundDiscoveryRefresh(), QStringLiteral("Kestrovane foreground discovery refresh failed: "));
    }
  });
  connect(&_discoveryFollowUpTimer, &QTimer::timeout, this, [this] {
    if (_settings.visible) {
      startLogged(_runForegroundDiscoveryRefresh(), QStringLiteral("Kestrovane foreground discovery refresh failed: "));
    }
  });
}

// dispose does its work right away and only returns the teardown task. The destructor therefore
// leaves nothing that still touches the controller once it has returned.
KestrovaneController::~KestrovaneController() {
  startLogged(dispose(), QStringLiteral("Kestrovane teardown failed: "));
}

// Start-up runs at most once; a second call returns at once. Any failure is caught, logged and
// turned into an error message. Either way _isStarting is cleared and a notification is sent,
// unless the controller was destroyed in the meantime.
QCoro::Task<void> KestrovaneController::initialise() {
  if (_initialised) {
    co_return;
  }
  _initialised = true;
  QPointer self(this);
  std::exception_ptr failure;
  try {
    co_await _startUp();
  } catch (...) {
    failure = std::current_exception();
  }
  // After the wait the controller may no longer exist, so no member may be touched.
  if (!_alive(self)) {
    co_return;
  }
  if (failure) {
    _errorMessage = QStringLiteral("Kestrovane could not start on this network.");
    qCDebug(lcController).noquote() << QStringLiteral("Kestrovane initialisation failed: ") +
                                           logging::describe(failure);
  }
  _isStarting = false;
  _notify();
}

// The order matters. Settings come before the receive folder name. History and the queue come
// before the queued files are restored. The device id and identity key come before the transfer
// service starts, and the transfer service starts before discovery, which advertises its port.
QCoro::Task<void> KestrovaneController::_startUp() {
  QPointer self(this);
  // A teardown during the start-up ends it quietly; the checks after each
  // wait stop there.
  const auto gone = [&] { return !_alive(self); };

  co_await _loadAppVersion();
  if (gone()) co_return;
  const QString support = co_await _platform->appSupportPath();
  if (gone()) co_return;
  _supportDirectory = support;
  // If the folder cannot be created this throws, and initialise reports a start-up failure.
  if (!QDir().mkpath(support)) {
    throw FileSystemError(QStringLiteral("The support folder could not be created."), support);
  }
  const QString hostDeviceName = co_await _platform->deviceName();
  if (gone()) co_return;
  co_await _loadSettings(hostDeviceName);
  if (gone()) co_return;
  co_await _platform->setReceiveFolderName(_settings.receiveFolderName);
  if (gone()) co_return;
  co_await _loadHistory();
  if (gone()) co_return;
  co_await _loadQueue();
  if (gone()) co_return;
  co_await _restoreLaunchAtStartupSetting();
  if (gone()) co_return;
  // The logo is needed by the browser receiver below. A missing file throws and fails start-up.
  const QByteArray logo = _loadLogo();
  _desktopShellReady = true;
  _scheduleDesktopShellSync();

  QList<ShareFile> queuedEntries;
  for (const QueuedTransfer& entry : _outgoingQueue) {
    queuedEntries += entry.entries;
  }
  co_await _platform->restorePickedFiles(queuedEntries);
  if (gone()) co_return;
  co_await _restoreReceivedFileLocations();
  if (gone()) co_return;

  // The upload callback captures a QPointer, so an upload reported after the controller is gone is
  // dropped.
  _webReceiver = std::make_unique<WebReceiveService>(
      _settings.deviceName, logo,
      [self](const QList<ReceivedFile>& files) {
        if (self) self->_recordWebUpload(files);
      },
      *_platform, _supportPath(QStringLiteral("web-receiver")));
  co_await _webReceiver->prepareAddress();
  if (gone()) co_return;

  const QString id = co_await _loadOrCreateDeviceId();
  if (gone()) co_return;
  const QByteArray publicKey = co_await _platform->createIdentity();
  if (gone()) co_return;
  // These are stored only after both waits succeeded and the controller still exists.
  _deviceId = id;
  _identityPublicKey = publicKey;
  // A failed self-check throws a StateError, so start-up stops before any network service is
  // created.
  co_await _verifyPlatformCrypto(publicKey);
  if (gone()) co_return;
  co_await _platform->enableMulticast();
  if (gone()) co_return;

  _transferService = std::make_unique<TransferService>(_serviceOptions(true));
  co_await _transferService->start();
  if (gone()) co_return;

  _discovery = std::make_unique<DiscoveryService>(_settings.automaticScreenshotSources.ids(), id, _settings.deviceName,
                                                  _transferService->port(), publicKey, _environment.discoveryTimings,
                                                  _environment.discoveryPlatform);
  _subscriptions.append(connect(_discovery.get(), &DiscoveryService::peers, this, &KestrovaneController::_updatePeers));
  _discovery->setForeground(_isAppForeground);
  co_await _discovery->setEnabled(_settings.visible);
  if (gone()) co_return;

  _refreshDiscoveryForForegroundEntry();
  startLogged(_requestNotificationPermission(), QStringLiteral("Kestrovane notifications are unavailable: "));
  _syncBackgroundMode();
  // A receiver that restarted listens on a new port: the entries' peers get
  // one heartbeat to be heard before their stored addresses are tried.
  if (_peers.isEmpty() && _settings.visible && !_outgoingQueue.isEmpty()) {
    for (const QueuedTransfer& entry : _outgoingQueue) {
      _awaitingDiscovery.insert(entry.id);
    }
    // Single-shot: it fires once, after one heartbeat period.
    _discoveryWaitTimer.start(_environment.discoveryTimings.heartbeatPeriod);
  }
  _startQueuePump();
}

QByteArray KestrovaneController::_loadLogo() const {
  QFile file(_environment.assetsPath + QStringLiteral("/images/kestrovane_logo.png"));
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError(QStringLiteral("The logo image could not be read."), file.fileName());
  }
  return file.readAll();
}

// The key is taken by value so that it lives in the coroutine frame across the waits. The check
// derives a key from the device's own public key, seals a fixed text with it and requires the same
// bytes back; any difference throws.
QCoro::Task<void> KestrovaneController::_verifyPlatformCrypto(QByteArray publicKey) {
  const QByteArray key = co_await _platform->deriveSharedKey(publicKey);
  const QByteArray plain = QStringLiteral("Kestrovane crypto check").toUtf8();
  const QByteArray sealed = co_await _platform->encrypt(key, plain);
  const QByteArray opened = co_await _platform->decrypt(key, sealed);
  if (opened != plain) {
    throw StateError(QStringLiteral("The platform encryption self-check failed."));
  }
}

QCoro::Task<void> KestrovaneController::dispose() {
  if (_disposed) {
    // A repeated call returns a task that is already finished, so a second dispose does nothing.
    return awaitAll({});
  }
  // From here on the services' reports are ignored and no state file is
  // written: quitting must not turn running transfers into cancelled ones.
  // Items received so far are saved first, as every published item must be.
  _applyReceivedFiles();
  // _disposed is set only after the received files are applied, so that step still runs normally.
  // Every step after this one sees the controller as disposed.
  _disposed = true;
  _recordLateReceivedItems();
  disconnect(_desktopShellListener);
  _discoveryRefreshTimer.stop();
  _discoveryFollowUpTimer.stop();
  _desktopShellSyncTimer.stop();
  _discoveryWaitTimer.stop();
  _progressTimer.stop();
  // Clearing the map destroys the card timers, so no expiry slot runs after disposal.
  _completionTimers.clear();
  return _disposeServices();
}

// Each teardown starts here at once; only the returned task waits for them.
QCoro::Task<void> KestrovaneController::_disposeServices() {
  // Each outgoing service's shared_ptr is copied into its teardown task before the map is cleared,
  // so the service outlives the map entry.
  std::vector<QCoro::Task<void>> teardowns;
  for (auto& [id, service] : _outgoingServices) {
    teardowns.push_back(disposeTransferService(service, _platform));
  }
  _outgoingServices.clear();
  _outgoingPeerIds.clear();
  // The subscriptions are cut before any teardown starts, so no service signal reaches the
  // controller while it is torn down.
  for (const QMetaObject::Connection& subscription : _subscriptions) {
    disconnect(subscription);
  }
  _subscriptions.clear();
  if (_discovery) {
    teardowns.push_back(disposeDiscovery(std::move(_discovery)));
  }
  if (_transferService) {
    // The unique_ptr is turned into a shared_ptr to fit disposeTransferService's parameter.
    teardowns.push_back(
        disposeTransferService(std::shared_ptr<TransferService>(std::move(_transferService)), _platform));
  }
  if (_webReceiver) {
    teardowns.push_back(stopWebReceiverService(std::move(_webReceiver), _platform));
  }
  // The platform teardown is started last, after the other teardowns have begun, and it shares the
  // same platform instance they hold.
  teardowns.push_back(disposePlatform(_platform));
  return awaitAll(std::move(teardowns));
}

void KestrovaneController::clearError() {
  _errorMessage.reset();
  _notify();
}

// After disposal nothing is announced at all. A pending progress tick is folded into this
// notification: the timer is stopped and background mode is synced now.
void KestrovaneController::_notify(bool retryWrites) {
  if (_disposed) {
    return;
  }
  // This notification carries the progress and the items that waited for the timer.
  _applyReceivedFiles();
  if (_progressTimer.isActive()) {
    _progressTimer.stop();
    _syncBackgroundMode();
  }
  // The models are synced before changed is emitted, so listeners see the current lists.
  _syncModels();
  if (retryWrites) {
    _retryFailedWrites();
  }
  emit changed();
}

void KestrovaneController::_syncModels() {
  _peersModel->sync(_peers);
  _selectedPeersModel->sync(_selectedPeers);
  _selectedFilesModel->sync(_selectedFiles);
  _activeTransfersModel->sync(_activeTransfers);
  _completedOutgoingModel->sync(_completedOutgoingTransfers);
  _completedIncomingModel->sync(_completedIncomingTransfers);
  _historyModel->sync(_history);
}

// Only an existing record is replaced. An id that is not in the history is ignored.
void KestrovaneController::_replaceHistory(const TransferRecord& record) {
  for (TransferRecord& existing : _history) {
    if (existing.id == record.id) {
      existing = record;
      return;
    }
  }
}

// New records go first. The history is trimmed only once it exceeds maximumStoredRecords, and
// historyToKeep is given the queue and the ids of running transfers. Completed incoming cards
// whose records were dropped are then removed as well.
void KestrovaneController::_addToHistory(const TransferRecord& record) {
  _history.prepend(record);
  if (_history.size() <= state_files::maximumStoredRecords) {
    return;
  }
  QSet<QString> running;
  for (const TransferRecord& active : _activeTransfers) {
    running.insert(active.id);
  }
  _history = state_files::historyToKeep(_history, _outgoingQueue, running);
  QSet<QString> kept;
  for (const TransferRecord& stored : _history) {
    kept.insert(stored.id);
  }
  _completedIncomingTransfers.removeIf([&](const TransferRecord& done) { return !kept.contains(done.id); });
}

// 18 random bytes encode to 24 base64url characters; 18 is a multiple of 3, so there is no padding
// to omit.
QString KestrovaneController::_randomId() {
  QByteArray bytes(18, Qt::Uninitialized);
  for (char& byte : bytes) {
    byte = static_cast<char>(QRandomGenerator::system()->bounded(256));
  }
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Before the support folder is known, the base is empty, so "web-receiver" would give
// "/web-receiver". With "/x" as the folder it gives "/x/web-receiver".
QString KestrovaneController::_supportPath(const QString& name) const {
  return _supportDirectory.value_or(QString()) + QLatin1Char('/') + name;
}

// The pointer points into _activeTransfers and is valid only until that list changes.
TransferRecord* KestrovaneController::_findActive(const QString& id) {
  for (TransferRecord& record : _activeTransfers) {
    if (record.id == id) {
      return &record;
    }
  }
  return nullptr;
}

// The first record with a matching id wins. The pointer lasts only until _history changes.
const TransferRecord* KestrovaneController::_findHistory(const QString& id) const {
  for (const TransferRecord& record : _history) {
    if (record.id == id) {
      return &record;
    }
  }
  return nullptr;
}

// The first active transfer, or nullopt when none is active.
std::optional<TransferRecord> KestrovaneController::activeTransfer() const {
  if (_activeTransfers.isEmpty()) {
    return std::nullopt;
  }
  return _activeTransfers.first();
}

// Gives 0 while there is no transfer service, that is, before start-up creates it or after dispose
// has moved it away.
quint16 KestrovaneController::transferPort() const { return _transferService ? _transferService->port() : 0; }
