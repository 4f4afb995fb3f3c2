// The application's only door to the host program: every host service is one
// request on the channel "kestrovane/platform", and every host event arrives
// through it and is republished as a signal.
//
// Requests fail with PlatformError (the host's code and message),
// NotImplementedError (a method the host does not serve) or FormatError (an
// answer that is missing where a value is required, or of the wrong type);
// a publish that the disk refused (full, or not writable) fails with
// StorageError instead.
// They touch the service only before they first wait, so a request in flight
// may outlive the service.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "embedding/messenger.h"
#include "embedding/method_channel.h"
#include "models/received_file.h"
#include "models/share_file.h"
#include "models/transfer_record.h"

struct AppVersion {
  QString buildNumber;
  QString version;

  bool operator==(const AppVersion&) const = default;
};

class PlatformService : public QObject {
  Q_OBJECT

 public:
  // `messenger` is the application's end; it must outlive the service.
  explicit PlatformService(embedding::BinaryMessenger& messenger, QObject* parent = nullptr);
  ~PlatformService() override;

  bool isListening() const { return _isListening; }
  // Starts taking host events; once only.
  void listenForEvents();
  // Stops taking host events; no signal is emitted afterwards. Requests still work.
  void dispose();

  // Identity and transfer cryptography.
  QCoro::Task<QByteArray> createIdentity();
  QCoro::Task<QByteArray> deriveSharedKey(QByteArray publicKey);
  QCoro::Task<QByteArray> encrypt(QByteArray key, QByteArray data);
  QCoro::Task<QByteArray> decrypt(QByteArray key, QByteArray data);

  QCoro::Task<QString> appSupportPath();
  // The host's name for this device; the system's host name when it gives none.
  QCoro::Task<QString> deviceName();
  QCoro::Task<AppVersion> appVersion();
  QCoro::Task<bool> launchAtStartupEnabled();
  QCoro::Task<void> setLaunchAtStartup(bool enabled);

  // The receive folder and publishing received items.
  QCoro::Task<void> setReceiveFolderName(QString name);
  QCoro::Task<bool> prepareReceiveLocation();
  // Where received items are published, so that its room can be measured.
  QCoro::Task<QString> receiveFolderPath();
  QCoro::Task<QString> temporaryReceivePath(QString name);
  QCoro::Task<QString> publishReceivedFile(QString path, QString name);
  QCoro::Task<QString> publishReceivedEntry(QString path, QString name, QString relativePath);
  QCoro::Task<QString> publishReceivedDirectory(QString relativePath);
  QCoro::Task<void> writeClipboardText(QString text);
  QCoro::Task<QList<ReceivedFile>> locateReceivedFiles(QStringList names);
  QCoro::Task<bool> receivedFileExists(QString location);
  // PNG bytes, or none when the host has no preview.
  QCoro::Task<std::optional<QByteArray>> filePreview(QString location, qint64 maximumDimension = 1200);
  QCoro::Task<void> revealReceivedFile(QString location);
  QCoro::Task<void> openReceivedFile(QString location);
  QCoro::Task<void> openReceiveFolder();

  // Picking and staging entries to send.
  QCoro::Task<QList<ShareFile>> pickFiles();
  QCoro::Task<QList<ShareFile>> pickFolder();
  QCoro::Task<void> releasePickedFiles(QList<ShareFile> entries);
  QCoro::Task<void> restorePickedFiles(QList<ShareFile> entries);
  QCoro::Task<ShareFile> stageCapturedPhoto(QString path, QString name);

  QCoro::Task<void> enableMulticast();
  QCoro::Task<void> showNotification(QString id, QString title, QString body);
  QCoro::Task<void> clearNotification(QString id);
  QCoro::Task<bool> requestNotificationPermission();
  QCoro::Task<void> setBackgroundMode(bool enabled, QString title, QString body,
                                      bool transferInProgress, qint64 transferredBytes,
                                      qint64 totalBytes);
  QCoro::Task<void> updateDesktopShell(bool visible, std::optional<TransferRecord> activeTransfer,
                                       QList<TransferRecord> recentTransfers);
  // Only http and https addresses; anything else fails with an ArgumentError
  // before the host hears of it.
  QCoro::Task<void> openExternalUrl(QUrl uri);

  // Not channel requests: the clipboard's plain text (none without text), and
  // the size of a local file (a FileSystemError when it cannot be measured).
  std::optional<QString> readClipboardText() const;
  qint64 selectedFileSize(const QString& path) const;

 signals:
  // "filesDropped" and "sharedEntries".
  void droppedFiles(const QList<ShareFile>& files);
  // "dragActiveChanged".
  void dragActive(bool active);
  // "discoveryRecoveryRequested".
  void discoveryRecoveryRequests();
  // "automaticScreenshotDetected".
  void automaticScreenshotFiles(const ShareFile& file);

 private:
  void _handlePlatformEvent(const embedding::MethodCall& call);

  embedding::MethodChannel _channel;
  bool _isListening = false;
  bool _disposed = false;
};
