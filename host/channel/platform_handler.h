// The host state behind the channel "kestrovane/platform": it answers the
// application's requests, sends the host's events, and owns what the host
// keeps for the application while the main window lives.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include <QByteArray>
#include <QFuture>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "base/shared_content.h"
#include "crypto/identity.h"
#include "embedding/engine.h"
#include "embedding/method_channel.h"
#include "entries/outgoing_entry.h"
#include "os/host_services.h"
#include "receive/publishing.h"
#include "shell/desktop_status.h"

class QDropEvent;
class QEvent;
class QWidget;

namespace os {
class ResumeWatcher;
}
namespace shell {
class StatusWindow;
class TrayIcon;
}  // namespace shell

// Shown as the device name when the host name cannot be read.
inline constexpr char kFallbackDeviceName[] = "Linux PC";

QString DeviceName();
// The running program's path; empty when it cannot be read as UTF-8.
QString ExecutablePath();

class PlatformHandler {
 public:
  // Opens the channel on the engine's messenger; `mainWindow` is the window
  // that the host's own windows and requests belong to.
  PlatformHandler(embedding::Engine& engine, QWidget* mainWindow, HostServices services);
  // From here on requests are no longer answered by this object, and what it
  // asked of the system is withdrawn.
  ~PlatformHandler();
  PlatformHandler(const PlatformHandler&) = delete;
  PlatformHandler& operator=(const PlatformHandler&) = delete;

  // Answers in the order the calls came: while a publish is being worked on
  // off the event loop, later calls wait for it; a preview lets them pass.
  void HandleMethodCall(const embedding::MethodCall& call,
                        std::unique_ptr<embedding::MethodResult> result);
  void RequestDiscoveryRecovery();

  // Offered every event of the main window first; true when it was handled
  // here (an event with a result carries it).
  bool HandlePlatformMessage(QEvent* event);
  void ShowMainWindow();

  // Outgoing entries. Folder walks run off the event loop; the events still
  // go out in the order asked for.
  void PickEntries(bool folder, std::function<void(entries::EntryList)> done);
  void HandleDroppedFiles(QDropEvent* event);
  void DeliverCommandLineShares();
  void DeliverCommandLineShares(const std::vector<QByteArray>& commandLine);
  void DeliverSharedContent(const SharedContent& content);

  // The desktop shell: the notification-area icon, notifications and the
  // status window.
  void UpdateDesktopShell(const embedding::ValueMap* arguments);
  void ShowNotification(const QString& title, const QString& body);
  void ClearNotification();
  void PositionStatusWindow();
  void ToggleStatusWindow();
  const shell::DesktopStatus& desktopStatus() const { return status; }
  // Whether the icon can be shown in a notification area now; without one,
  // a hidden main window could not be brought back.
  bool HasNotificationArea() const;
  shell::TrayIcon* tray() const { return trayIcon.get(); }
  shell::StatusWindow* statusPopup() const { return statusWindow.get(); }

  // $XDG_DATA_HOME/Kestrovane, created (owner-only) when missing.
  static QString AppSupportDirectory();
  bool LaunchAtStartupEnabled();
  bool SetLaunchAtStartup(bool enabled);

  // Transfer cryptography. The first two empty their output first and leave
  // it empty on failure; the last two write a block into an output of its
  // exact size (kSealOverhead more, or less, than the input).
  bool CreateIdentity(crypto::Bytes& publicKey);
  bool DeriveSharedKey(const embedding::ByteList& publicKey, crypto::Bytes& sharedKey);
  bool EncryptTransferData(const embedding::ByteList& key, const embedding::ByteList& data,
                           std::span<std::uint8_t> sealed);
  bool DecryptTransferData(const embedding::ByteList& key, const embedding::ByteList& data,
                           std::span<std::uint8_t> clear);

  // The receive folder (Downloads joined with receiveFolderName) and what
  // arrives in it. Publishing and thumbnails may finish later, off the event loop.
  QString ReceiveFolderPath() const;
  QString TemporaryReceivePath(const QString& name);
  QCoro::Task<receive::Published> PublishReceivedFile(QString temporaryPath, QString name, QString relativePath);
  receive::Published PublishReceivedDirectory(const QString& relativePath);
  embedding::ValueList LocateReceivedFiles(const embedding::ValueList& names);
  QCoro::Task<QByteArray> RenderThumbnailPng(QString location, int maximumDimension);

  // Set by the application at each start; only kept in memory.
  QString receiveFolderName = QStringLiteral("Kestrovane");

 private:
  // The folder the last received file went into.
  receive::PublishFolders publishFolders;

  struct WaitingCall {
    embedding::MethodCall call;
    std::unique_ptr<embedding::MethodResult> result;
  };
  void Dispatch(const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> reply);
  // Holds later calls back until the returned function is called, once the
  // answer is given.
  std::function<void()> HoldLaterCalls();
  void AnswerWaitingCalls();

  void WatchForRecoveryTriggers();
  void EnsureTrayIcon();
  void CreateTrayIcon();
  void CreateStatusWindow();
  void DestroyStatusWindow();
  void HideStatusWindow();
  void RemoveTrayIcon();
  void QuitProgram();
  void ReleaseKeyHandles();

  struct OutgoingEvent {
    const char* method;
    QFuture<entries::EntryList> entries;
    bool evenEmpty;
  };
  // Sends `method` with the entries once they and every event before are
  // ready; an empty list only when `evenEmpty`.
  void SendEntriesInOrder(const char* method, QFuture<entries::EntryList> entries, bool evenEmpty);
  void SendReadyEntries();
  void SendHandedPaths(const char* method, const QStringList& paths);

  // True once a program has taken the file or folder at `path`.
  QCoro::Task<bool> OpenWithShell(QString path);
  QCoro::Task<bool> OpenReceiveFolder();
  void WriteClipboardText(const embedding::ValueMap* arguments, embedding::MethodResult& result);
  void AnswerOpenExternalUrl(const embedding::ValueMap* arguments, std::unique_ptr<embedding::MethodResult> result);
  bool CreateReceiveFolder();
  bool SetReceiveFolderName(const QString& name);
  void AnswerPublishReceivedFile(const embedding::ValueMap* arguments,
                                 std::unique_ptr<embedding::MethodResult> result);
  void AnswerPublishReceivedDirectory(const embedding::ValueMap* arguments, embedding::MethodResult& result);
  void AnswerReceivedFilePreview(const embedding::ValueMap* arguments,
                                 std::unique_ptr<embedding::MethodResult> result);
  void AnswerLocateReceivedFiles(const embedding::ValueMap* arguments, embedding::MethodResult& result);
  void SetBackgroundMode(const embedding::ValueMap* arguments, embedding::MethodResult& result);
  void AnswerPickEntries(bool folder, std::unique_ptr<embedding::MethodResult> result);

  embedding::Engine& engine;
  QPointer<QWidget> mainWindow;
  HostServices services;
  embedding::MethodChannel channel;
  // Opened by the first CreateIdentity; the identity is read afresh by each.
  std::unique_ptr<crypto::EcdhAlgorithm> ecdhAlgorithm;
  std::unique_ptr<crypto::TransferIdentity> identityKey;
  std::deque<WaitingCall> waitingCalls;
  std::deque<OutgoingEvent> outgoingEvents;
  shell::DesktopStatus status;
  std::unique_ptr<shell::TrayIcon> trayIcon;
  std::unique_ptr<shell::StatusWindow> statusWindow;
  std::unique_ptr<os::ResumeWatcher> resumeWatcher;
  // Connections to Qt signals end with it.
  std::unique_ptr<QObject> signalContext;
  bool answerPending = false;
  bool answeringWaitingCalls = false;
  // Answers that finish later check it before they touch this object.
  std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};
