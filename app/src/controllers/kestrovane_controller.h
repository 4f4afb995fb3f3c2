// The one object that owns the application's state and drives every
// service: start-up and teardown, the state files, the outgoing queue,
// incoming offers, history, the desktop status, background mode and
// notifications, the send selection and the settings. It is the single
// receiver of the services' callbacks, and `changed` is the screens' only
// change signal.
//
// Its operations live in one file per concern: controller_core.cpp (start-up,
// teardown, shared operations), state_files.cpp, outgoing_queue.cpp (the queue
// pump, pause, cancel, resume), transfer_reports.cpp (the engine's callbacks),
// completed_cards.cpp, incoming_offers.cpp, history_actions.cpp,
// desktop_status.cpp, background_mode.cpp, notifications.cpp,
// discovery_refresh.cpp, send_selection.cpp, settings_actions.cpp; what QML
// calls is in controller_qml.cpp. The pure rules are the *_rules files,
// screenshot_rule and notification_texts.
#pragma once

#include <qcoro/qcorotask.h>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "controllers/controller_environment.h"
#include "controllers/record_list_model.h"
#include "controllers/write_chain.h"
#include "models/kestrovane_settings.h"
#include "models/nearby_peer.h"
#include "models/queued_transfer.h"
#include "models/received_file.h"
#include "models/share_file.h"
#include "models/transfer_record.h"
#include "services/platform_service.h"
#include "services/transfer/transfer_service.h"
#include "services/web_receiver/web_receive_service.h"
#include "shared/completion.h"

class DiscoveryService;
class IncomingTransferSession;
struct IncomingOfferDetails;

namespace QCoro {
struct QmlTask;
}

// The offer that waits for the user, as the approval overlay shows it. `key`
// tells one offer from another, so that an answer reaches only the offer
// that was shown.
struct PendingOffer {
  Q_GADGET
  Q_PROPERTY(qint64 key MEMBER key)
  Q_PROPERTY(QString transferId MEMBER transferId)
  Q_PROPERTY(QString senderName MEMBER senderName)
  Q_PROPERTY(QString verificationCode MEMBER verificationCode)
  Q_PROPERTY(QStringList files MEMBER files)
  Q_PROPERTY(qint64 totalBytes MEMBER totalBytes)
  Q_PROPERTY(QString purpose MEMBER purpose)
  Q_PROPERTY(bool containsText MEMBER containsText)
  // Maps of "name", "path", "size" and "kind".
  Q_PROPERTY(QVariantList entries MEMBER entries)

 public:
  qint64 key = 0;
  QString transferId;
  QString senderName;
  QString verificationCode;
  QStringList files;
  qint64 totalBytes = 0;
  QString purpose;
  bool containsText = false;
  QVariantList entries;
};

class KestrovaneController : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isStarting READ isStarting NOTIFY changed)
  Q_PROPERTY(QVariant errorMessage READ qmlErrorMessage NOTIFY changed)
  Q_PROPERTY(KestrovaneSettings settings READ settings NOTIFY changed)
  Q_PROPERTY(QString appVersionLabel READ appVersionLabel NOTIFY changed)
  Q_PROPERTY(bool isDragActive READ isDragActive NOTIFY changed)
  Q_PROPERTY(bool attachingItems READ attachingItems NOTIFY changed)
  Q_PROPERTY(int attachingFileCount READ attachingFileCount NOTIFY changed)
  Q_PROPERTY(qint64 selectedBytes READ selectedBytes NOTIFY changed)
  Q_PROPERTY(bool canSend READ canSend NOTIFY changed)
  Q_PROPERTY(QVariant selectedPeer READ qmlSelectedPeer NOTIFY changed)
  Q_PROPERTY(QVariant pendingIncoming READ qmlPendingIncoming NOTIFY changed)
  Q_PROPERTY(QVariant activeTransfer READ qmlActiveTransfer NOTIFY changed)
  Q_PROPERTY(QVariant completedIncomingTransfer READ qmlCompletedIncomingTransfer NOTIFY changed)
  Q_PROPERTY(QVariant webReceiverSession READ qmlWebReceiverSession NOTIFY changed)
  Q_PROPERTY(QVariantList automaticScreenshotSources READ qmlAutomaticScreenshotSources NOTIFY changed)
  // The controller's clock, read again on every notification: the screens
  // write relative dates and count today's transfers against it.
  Q_PROPERTY(QDateTime currentTime READ currentTime NOTIFY changed)
  // The repeated lists, each a model of rows named "key" and "record".
  Q_PROPERTY(KeyedListModel* peers READ peersModel CONSTANT)
  Q_PROPERTY(KeyedListModel* selectedPeers READ selectedPeersModel CONSTANT)
  Q_PROPERTY(KeyedListModel* selectedFiles READ selectedFilesModel CONSTANT)
  Q_PROPERTY(KeyedListModel* activeTransfers READ activeTransfersModel CONSTANT)
  Q_PROPERTY(KeyedListModel* completedOutgoingTransfers READ completedOutgoingModel CONSTANT)
  Q_PROPERTY(KeyedListModel* completedIncomingTransfers READ completedIncomingModel CONSTANT)
  Q_PROPERTY(KeyedListModel* history READ historyModel CONSTANT)

 public:
  explicit KestrovaneController(ControllerEnvironment environment, QObject* parent = nullptr);
  ~KestrovaneController() override;

  // ---- Start-up, teardown and what every part shares (controller_core.cpp)
  // Runs once; never fails: a failure ends it with the start-up error text.
  QCoro::Task<void> initialise();
  // Ends timers and services and stops listening to them; writes nothing more.
  // The services' own teardown goes on after the call, without the
  // controller: the task completes once all of it has ended.
  QCoro::Task<void> dispose();
  Q_INVOKABLE void clearError();
  bool isDisposed() const { return _disposed; }

  // ---- State, as the screens and tests read it
  PlatformService& platform() { return *_platform; }
  const QList<NearbyPeer>& peers() const { return _peers; }
  const QList<ShareFile>& selectedFiles() const { return _selectedFiles; }
  const QList<TransferRecord>& history() const { return _history; }
  const QList<QueuedTransfer>& outgoingQueue() const { return _outgoingQueue; }
  const QList<NearbyPeer>& selectedPeers() const { return _selectedPeers; }
  std::optional<NearbyPeer> selectedPeer() const;
  const std::shared_ptr<IncomingTransferSession>& pendingIncoming() const { return _pendingIncoming; }
  const QList<TransferRecord>& activeTransfers() const { return _activeTransfers; }
  std::optional<TransferRecord> activeTransfer() const;
  const QList<TransferRecord>& completedIncomingTransfers() const { return _completedIncomingTransfers; }
  std::optional<TransferRecord> completedIncomingTransfer() const;
  const QList<TransferRecord>& completedOutgoingTransfers() const { return _completedOutgoingTransfers; }
  const KestrovaneSettings& settings() const { return _settings; }
  const std::optional<QString>& errorMessage() const { return _errorMessage; }
  bool isStarting() const { return _isStarting; }
  bool isDragActive() const { return _isDragActive; }
  bool isAppForeground() const { return _isAppForeground; }
  QDateTime currentTime() const { return _now().toDateTime(); }
  const std::optional<QString>& supportDirectory() const { return _supportDirectory; }
  const std::optional<QString>& deviceId() const { return _deviceId; }
  const std::optional<WebReceiverSession>& webReceiverSession() const { return _webReceiverSession; }
  const TrustedScreenshotDeviceMap& automaticScreenshotSources() const { return _settings.automaticScreenshotSources; }
  // The services, for the harness and tests; null until the start-up made them.
  DiscoveryService* discovery() const { return _discovery.get(); }
  TransferService* transferService() const { return _transferService.get(); }
  quint16 transferPort() const;

  // ---- Outgoing transfers and the queue (outgoing_queue.cpp, completed_cards.cpp)
  QCoro::Task<void> sendSelectedFiles();
  QCoro::Task<void> pauseTransfer(std::optional<QString> id = std::nullopt);
  // The active transfer with that id (or the first), else a sent one that
  // waits in the queue.
  QCoro::Task<void> cancelTransfer(std::optional<QString> id = std::nullopt);
  QCoro::Task<void> resumeQueuedTransfer(QString id);
  std::optional<QueuedTransferStatus> queuedStatus(const QString& id) const;
  Q_INVOKABLE void dismissCompletedOutgoingTransfer(const QString& id);
  Q_INVOKABLE void dismissAllCompletedOutgoingTransfers();

  // ---- Incoming offers (incoming_offers.cpp)
  QCoro::Task<void> acceptIncoming();
  void declineIncoming();
  // The answers of the approval overlay: nothing unless `offerKey` is the
  // offer that waits now.
  Q_INVOKABLE void declineIncoming(qint64 offerKey);
  std::optional<qint64> pendingOfferKey() const;
  Q_INVOKABLE void dismissCompletedIncomingTransfers(const QStringList& ids);

  // ---- History and received items (history_actions.cpp)
  QCoro::Task<void> clearTransferHistory();
  QCoro::Task<void> clearReceivedItems();
  QCoro::Task<void> openReceivedFile(ReceivedFile file);
  QCoro::Task<void> revealReceivedFile(ReceivedFile file);
  // At most 1200 pixels, as the received preview shows it, unless a smaller
  // `maximumDimension` is asked (a row's thumbnail).
  QCoro::Task<std::optional<QByteArray>> receivedFilePreview(ReceivedFile file, qint64 maximumDimension = 1200);
  QCoro::Task<void> openReceiveFolder();

  // ---- Lifecycle and discovery refresh (discovery_refresh.cpp)
  Q_INVOKABLE void setAppForeground(bool foreground);
  QCoro::Task<void> refreshNearbyDevices();

  // ---- Send selection (send_selection.cpp)
  qint64 selectedBytes() const;
  bool attachingItems() const;
  int attachingFileCount() const { return static_cast<int>(_preparingPaths.size()); }
  Q_INVOKABLE bool isPreparingSelectedFile(const ShareFile& file) const;
  bool canSend() const;
  QCoro::Task<void> chooseFiles();
  QCoro::Task<void> chooseFolder();
  QCoro::Task<void> chooseClipboard();
  QCoro::Task<void> attachCapturedPhoto(QString path);
  Q_INVOKABLE void removeSelectedFile(const ShareFile& file);
  Q_INVOKABLE void selectPeer(const NearbyPeer& peer);
  Q_INVOKABLE void togglePeerSelection(const NearbyPeer& peer);
  QCoro::Task<std::optional<QByteArray>> selectedFilePreview(ShareFile file);

  // ---- Settings, screenshot sources, browser receiver, links (settings_actions.cpp)
  QString appVersionLabel() const;
  QCoro::Task<void> setAutoAcceptTransfers(bool value);
  QCoro::Task<void> setLaunchAtStartup(bool value);
  QCoro::Task<void> setVisible(bool value);
  // Both fail with an ArgumentError carrying the validation message.
  QCoro::Task<void> updateReceiveFolderName(QString name);
  QCoro::Task<void> updateDeviceName(QString name);
  QCoro::Task<void> setAutomaticScreenshotSource(NearbyPeer peer);
  QCoro::Task<void> removeAutomaticScreenshotSource(QString id);
  QCoro::Task<void> startWebReceiver();
  QCoro::Task<void> stopWebReceiver();
  QCoro::Task<bool> copyWebReceiverAddress();
  QCoro::Task<bool> copyWebReceiverCode();
  QCoro::Task<void> openTermsPage();
  QCoro::Task<void> openPrivacyPage();
  QCoro::Task<void> openSupportPage();

  static const QString termsPage;
  static const QString privacyPage;
  static const QString supportPage;

  // ---- What QML awaits (controller_qml.cpp). Each catches and logs what the
  // operation lets fail; a void operation then gives its failure's sentence,
  // else null; the others give their result (false or null after a failure).
  Q_INVOKABLE QCoro::QmlTask sendSelectedFilesAsync();
  Q_INVOKABLE QCoro::QmlTask pauseTransferAsync(const QString& id);
  Q_INVOKABLE QCoro::QmlTask cancelTransferAsync(const QString& id);
  Q_INVOKABLE QCoro::QmlTask resumeQueuedTransferAsync(const QString& id);
  Q_INVOKABLE QString queuedStatusName(const QString& id) const;
  Q_INVOKABLE QCoro::QmlTask acceptIncomingAsync(qint64 offerKey);
  Q_INVOKABLE QCoro::QmlTask clearTransferHistoryAsync();
  Q_INVOKABLE QCoro::QmlTask clearReceivedItemsAsync();
  Q_INVOKABLE QCoro::QmlTask openReceivedFileAsync(const ReceivedFile& file);
  Q_INVOKABLE QCoro::QmlTask revealReceivedFileAsync(const ReceivedFile& file);
  Q_INVOKABLE QCoro::QmlTask receivedFilePreviewAsync(const ReceivedFile& file);
  // A received item's thumbnail in a row: the size of a selected entry's.
  Q_INVOKABLE QCoro::QmlTask receivedFileThumbnailAsync(const ReceivedFile& file);
  Q_INVOKABLE QCoro::QmlTask openReceiveFolderAsync();
  Q_INVOKABLE QCoro::QmlTask refreshNearbyDevicesAsync();
  Q_INVOKABLE QCoro::QmlTask chooseFilesAsync();
  Q_INVOKABLE QCoro::QmlTask chooseFolderAsync();
  Q_INVOKABLE QCoro::QmlTask chooseClipboardAsync();
  Q_INVOKABLE QCoro::QmlTask attachCapturedPhotoAsync(const QString& path);
  Q_INVOKABLE QCoro::QmlTask selectedFilePreviewAsync(const ShareFile& file);
  Q_INVOKABLE QCoro::QmlTask setAutoAcceptTransfersAsync(bool value);
  Q_INVOKABLE QCoro::QmlTask setLaunchAtStartupAsync(bool value);
  Q_INVOKABLE QCoro::QmlTask setVisibleAsync(bool value);
  Q_INVOKABLE QCoro::QmlTask updateReceiveFolderNameAsync(const QString& name);
  Q_INVOKABLE QCoro::QmlTask updateDeviceNameAsync(const QString& name);
  Q_INVOKABLE QCoro::QmlTask setAutomaticScreenshotSourceAsync(const NearbyPeer& peer);
  Q_INVOKABLE QCoro::QmlTask removeAutomaticScreenshotSourceAsync(const QString& id);
  Q_INVOKABLE QCoro::QmlTask startWebReceiverAsync();
  Q_INVOKABLE QCoro::QmlTask stopWebReceiverAsync();
  Q_INVOKABLE QCoro::QmlTask copyWebReceiverAddressAsync();
  Q_INVOKABLE QCoro::QmlTask copyWebReceiverCodeAsync();
  Q_INVOKABLE QCoro::QmlTask openTermsPageAsync();
  Q_INVOKABLE QCoro::QmlTask openPrivacyPageAsync();
  Q_INVOKABLE QCoro::QmlTask openSupportPageAsync();

  KeyedListModel* peersModel() const { return _peersModel; }
  KeyedListModel* selectedPeersModel() const { return _selectedPeersModel; }
  KeyedListModel* selectedFilesModel() const { return _selectedFilesModel; }
  KeyedListModel* activeTransfersModel() const { return _activeTransfersModel; }
  KeyedListModel* completedOutgoingModel() const { return _completedOutgoingModel; }
  KeyedListModel* completedIncomingModel() const { return _completedIncomingModel; }
  KeyedListModel* historyModel() const { return _historyModel; }

 signals:
  // The change notification: the screens read the state again.
  void changed();

 private:
  // ---- controller_core.cpp
  // A change: the models follow and the listeners hear of it, and a state
  // file whose last write failed is written again, except when `retryWrites`
  // is false (the notification that tells of that very failure).
  void _notify(bool retryWrites = true);
  void _syncModels();
  bool _alive(const QPointer<KestrovaneController>& self) const { return self && !self->_disposed; }
  void _replaceHistory(const TransferRecord& record);
  // Puts a new record first in the history, which then lets go of what
  // history.json no longer keeps (an earlier finished transfer beyond the
  // 100 newest), and so does the list waiting for the received preview.
  void _addToHistory(const TransferRecord& record);
  static QString _randomId();
  Timestamp _now() const { return _environment.now(); }
  QString _supportPath(const QString& name) const;
  QCoro::Task<void> _startUp();
  QByteArray _loadLogo() const;
  QCoro::Task<void> _verifyPlatformCrypto(QByteArray publicKey);
  QCoro::Task<void> _disposeServices();
  TransferRecord* _findActive(const QString& id);
  const TransferRecord* _findHistory(const QString& id) const;

  // ---- state_files.cpp
  QCoro::Task<void> _loadAppVersion();
  QCoro::Task<void> _loadSettings(QString hostDeviceName);
  QCoro::Task<void> _loadHistory();
  QCoro::Task<void> _loadQueue();
  QCoro::Task<void> _restoreLaunchAtStartupSetting();
  QCoro::Task<QString> _loadOrCreateDeviceId();
  QCoro::Task<void> _saveHistory();
  QCoro::Task<void> _saveQueue();
  // Both files, waited for together; the first failure comes back.
  QCoro::Task<void> _saveHistoryAndQueue();
  // The same, for callers that do not wait: a failure is logged.
  void _startHistorySave();
  void _startQueueSave();
  // A state file whose last write failed (a full or read-only disk) is
  // written again with the next change, until a write of it succeeds.
  void _retryFailedWrites();
  QCoro::Task<void> _persistSettings();
  // A state file that could not be read whole is moved aside as
  // "<name>.unreadable" by the first write that replaces it.
  void _markUnreadable(const QString& name);
  // The same at once, logged with why and what follows; when it cannot be
  // moved now, by the first write.
  void _keepAside(const QString& name, const QString& reason, const QString& consequence);
  // The write over a state file of what an encoding gives, both off the event
  // loop, for a write chain; it needs nothing of the controller.
  using StateFileWrite = std::function<std::function<void()>(std::function<QByteArray()> encode)>;
  StateFileWrite _stateFileWrite(const QString& name);
  // history.json's text of these lists, made when it is called.
  static std::function<QByteArray()> _historyEncoding(QList<TransferRecord> history, QList<QueuedTransfer> queue);

  // ---- outgoing_queue.cpp
  // Writes both files, then runs the pump whatever they gave; a failed write
  // is logged and passed on.
  QCoro::Task<void> _saveThenPump(const char* what);
  QCoro::Task<void> _startNextQueuedTransfer();
  // Runs the pump without waiting for it; a failure is logged.
  void _startQueuePump();
  QCoro::Task<bool> _runQueuePass();
  QCoro::Task<void> _runOutgoingTransfer(std::optional<NearbyPeer> livePeer, QueuedTransfer entry,
                                         std::shared_ptr<TransferService> service);
  std::shared_ptr<TransferService> _createOutgoingTransferService();
  // A sent transfer waiting in the queue (pending, paused or failed) leaves
  // it and is recorded as cancelled; nothing for an id not queued.
  QCoro::Task<void> _cancelQueuedTransfer(QString id);
  // The options of every service this controller makes; the callbacks reach
  // it only while it lives and is not disposed.
  TransferServiceOptions _serviceOptions(bool listening);

  // ---- transfer_reports.cpp: the engine's callbacks, for both directions
  void _finishTransfer(const QString& id, TransferState state, const std::optional<QString>& message);
  void _updateProgress(const QString& id, qint64 transferredBytes);
  void _setVerificationCode(const QString& id, const QString& code);
  void _storeResumeToken(const QString& id, const QString& token);
  // The active record with the changes, in both lists; nothing for an id not active.
  void _changeActive(const QString& id, const TransferRecordChanges& changes);
  // Starts the progress interval, unless it runs: the notification that ends
  // it carries what changed meanwhile.
  void _notifyWithinProgressInterval();
  void _showProgress();
  void _releaseUnusedFiles(const QList<ShareFile>& entries);

  // ---- completed_cards.cpp
  void _showCompletedOutgoingTransfer(const TransferRecord& record);
  void _showCompletedIncomingTransfer(const TransferRecord& record);

  // ---- incoming_offers.cpp
  void _handleIncomingOffer(std::shared_ptr<IncomingTransferSession> session);
  void _handleDecisionWindowClosed(const std::shared_ptr<IncomingTransferSession>& session);
  QCoro::Task<void> _resumeIncoming(std::shared_ptr<IncomingTransferSession> session);
  QCoro::Task<void> _acceptIncoming(std::shared_ptr<IncomingTransferSession> session);
  QCoro::Task<bool> _prepareReceiveFolder();
  // The receive folder as the user sees it: "Downloads / <name>".
  QString _receiveFolderLabel() const;
  void _setReceiveFolderError();
  // The active received transfer of that id, or null.
  const TransferRecord* _activeIncomingTransfer(const QString& id) const;
  // True while a received transfer other than `besides` occupies the
  // receiver (see IncomingTransferSession::isReceiving); one that broke off
  // and waits for its resume, or whose sender fell silent, does not.
  bool _receivesOtherThan(const std::optional<QString>& besides) const;
  void _recordReceivedFile(const QString& id, const ReceivedFile& file);
  // Puts the items received since the last notification into their records
  // and saves the history once for all of them.
  void _applyReceivedFiles();
  // Items the engine reports published once the teardown has begun (an entry
  // whose publish was under way): they are in the receive folder and in the
  // resume state, so they go into history.json as well, or a restart would
  // resume without them. It outlives the controller.
  struct LateReceivedItems {
    bool recording = false;
    QList<TransferRecord> history;
    QList<QueuedTransfer> queue;
    QSet<QString> receiving;  // the received transfers that were running
    WriteChain historyWrites;
    StateFileWrite historyFile;

    void record(const QString& id, const ReceivedFile& file);
  };
  // The records, the queue and the history writes as the teardown leaves them.
  void _recordLateReceivedItems();
  void _recordWebUpload(const QList<ReceivedFile>& files);
  void _clearPendingIncoming();

  // ---- history_actions.cpp
  QCoro::Task<void> _restoreReceivedFileLocations();

  // ---- desktop_status.cpp, background_mode.cpp, notifications.cpp
  void _scheduleDesktopShellSync();
  void _sendDesktopShell();
  void _syncBackgroundMode();
  QCoro::Task<void> _notifyIncomingTransfer(std::shared_ptr<IncomingTransferSession> session);
  QCoro::Task<void> _notifyFinishedTransfer(TransferRecord record);
  QCoro::Task<void> _requestNotificationPermission();

  // ---- discovery_refresh.cpp
  void _refreshDiscoveryForForegroundEntry();
  void _scheduleDiscoveryRecovery();
  QCoro::Task<void> _runForegroundDiscoveryRefresh();

  // ---- send_selection.cpp
  void _handleDroppedFiles(const QList<ShareFile>& files);
  void _handleDragActive(bool active);
  QCoro::Task<void> _handleAutomaticScreenshot(ShareFile file);
  void _updatePeers(const QList<NearbyPeer>& list);
  QList<ShareFile> _addSelectedFiles(const QList<ShareFile>& entries);
  QCoro::Task<bool> _attachSelectedFiles(QList<ShareFile> entries);
  QCoro::Task<bool> _prepareSelectedFiles(QList<ShareFile> entries);
  struct PrepareRun;
  QCoro::Task<void> _prepareWorker(QList<ShareFile> entries, std::shared_ptr<PrepareRun> run);
  QCoro::Task<bool> _prepareSelectedFile(ShareFile entry);
  QCoro::Task<void> _chooseEntries(bool folder, QString failureText);
  QCoro::Task<void> _attachDroppedFiles(QList<ShareFile> files);
  void _drainSelectedFilePreviewQueue();
  QCoro::Task<void> _loadSelectedFilePreview(Completion<std::optional<QByteArray>> completer, ShareFile file);
  QCoro::Task<qint64> _measureFile(QString path);

  // ---- settings_actions.cpp
  QCoro::Task<bool> _copyWebReceiverValue(QString value, QString failureText);
  QCoro::Task<void> _openExternalPage(QString address, QString failureText);
  void _changeSettings(const KestrovaneSettingsChanges& changes);
  void _updateScreenshotSources(const TrustedScreenshotDeviceMap& sources);

  // ---- controller_qml.cpp
  QVariant qmlErrorMessage() const;
  QVariant qmlSelectedPeer() const;
  QVariant qmlPendingIncoming() const;
  QVariant qmlActiveTransfer() const;
  QVariant qmlCompletedIncomingTransfer() const;
  QVariant qmlWebReceiverSession() const;
  QVariantList qmlAutomaticScreenshotSources() const;

  // Fields, in the order of the state table.
  ControllerEnvironment _environment;
  // Shared with what outlives the controller's teardown: the services still
  // being disposed and the last background-mode request.
  std::shared_ptr<PlatformService> _platform;
  QList<NearbyPeer> _peers;
  QList<ShareFile> _selectedFiles;
  QList<TransferRecord> _history;
  QList<QueuedTransfer> _outgoingQueue;
  QList<NearbyPeer> _selectedPeers;
  std::unique_ptr<DiscoveryService> _discovery;
  std::unique_ptr<TransferService> _transferService;
  std::unique_ptr<WebReceiveService> _webReceiver;
  std::optional<WebReceiverSession> _webReceiverSession;
  QList<QMetaObject::Connection> _subscriptions;
  std::optional<QString> _supportDirectory;
  std::optional<QString> _deviceId;
  std::optional<QByteArray> _identityPublicKey;
  std::shared_ptr<IncomingTransferSession> _pendingIncoming;
  qint64 _pendingOfferKey = 0;
  qint64 _lastOfferKey = 0;
  QList<TransferRecord> _activeTransfers;  // by id, in insertion order
  // The accepted session of each active received transfer: the newest one,
  // when a resume came back on a new connection.
  std::map<QString, std::weak_ptr<IncomingTransferSession>> _receivingSessions;
  std::map<QString, std::shared_ptr<TransferService>> _outgoingServices;
  std::map<QString, QString> _outgoingPeerIds;
  QList<TransferRecord> _completedIncomingTransfers;
  QList<TransferRecord> _completedOutgoingTransfers;
  std::map<QString, std::unique_ptr<QTimer>> _completionTimers;
  KestrovaneSettings _settings;
  std::optional<AppVersion> _appVersion;
  std::optional<QString> _errorMessage;
  bool _isStarting = true;
  bool _isDragActive = false;
  bool _isAppForeground = true;
  bool _desktopShellReady = false;
  QTimer _discoveryRefreshTimer;
  QTimer _discoveryFollowUpTimer;
  QTimer _desktopShellSyncTimer;
  // Runs for one discovery heartbeat after a start-up that had heard nobody:
  // meanwhile the entries queued before it do not go to their stored address.
  QTimer _discoveryWaitTimer;
  QSet<QString> _awaitingDiscovery;
  // Runs the notification that progress reports of running transfers put off.
  QTimer _progressTimer;
  // By active transfer id, the items received since the last notification:
  // a folder of small files brings thousands a second, and each copy of a
  // record's growing list, each history write, costs more than the last.
  QHash<QString, QList<ReceivedFile>> _pendingReceivedFiles;
  WriteChain _queueWriteChain;
  WriteChain _historyWriteChain;
  std::shared_ptr<LateReceivedItems> _lateReceivedItems;
  WriteChain _settingsWriteChain;
  // By state file name: still to be moved aside before its first write. Each
  // flag is cleared by the write (off the event loop) that moved the file.
  std::map<QString, std::shared_ptr<std::atomic<bool>>> _unreadableFiles;
  bool _isPumpingQueue = false;
  bool _queuePumpRequested = false;
  int _attachOperations = 0;
  QSet<QString> _preparingPaths;
  struct PreviewRequest {
    Completion<std::optional<QByteArray>> completer;
    ShareFile file;
  };
  std::deque<PreviewRequest> _previewRequests;
  int _activePreviewLoads = 0;

  bool _initialised = false;
  bool _disposed = false;
  QMetaObject::Connection _desktopShellListener;
  RecordListModel<NearbyPeer>* _peersModel;
  RecordListModel<NearbyPeer>* _selectedPeersModel;
  RecordListModel<ShareFile>* _selectedFilesModel;
  RecordListModel<TransferRecord>* _activeTransfersModel;
  RecordListModel<TransferRecord>* _completedOutgoingModel;
  RecordListModel<TransferRecord>* _completedIncomingModel;
  RecordListModel<TransferRecord>* _historyModel;
};
