/*
 * Implements the channel side of PlatformHandler. Incoming method calls pass through
 * HandleMethodCall, which queues them behind any answer still pending. Dispatch then matches the
 * method name and either replies at once or hands the result to an answer that finishes later.
 * HoldLaterCalls and AnswerWaitingCalls together keep replies in arrival order while a publish
 * finishes off the event loop. The constructor sets up the channel handler, icon, status window
 * and watchers; the destructor clears the callbacks and signal context first, so no signal or
 * request reaches the object while the rest is withdrawn. The remaining methods wrap device name,
 * startup, crypto, opening, clipboard and keep-awake services.
 */
#include "channel/platform_handler.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>
#include <QWidget>

#include "base/main_window.h"
#include "base/product.h"
#include "base/share_handoff.h"
#include "base/text_conversion.h"
#include "channel/answer_when_done.h"
#include "channel/arguments.h"
#include "embedding/platform_channel.h"
#include "os/autostart.h"
#include "os/resume_watcher.h"
#include "receive/file_names.h"
#include "shell/status_window.h"
#include "shell/tray_icon.h"

using embedding::MethodCall;
using embedding::MethodResult;
using embedding::Value;
using embedding::ValueMap;

namespace {

// Answers a success with no value, or the given error code and message.
void ReplyNullOrError(MethodResult& result, bool ok, const char* code, const char* message) {
  if (ok) {
    result.success();
  } else {
    result.error(code, message);
  }
}

// Null, or the error, once `opening` has said whether a program took the
// file, folder or link.
void AnswerOpened(QCoro::Task<bool> opening, std::unique_ptr<MethodResult> result, const char* code,
                  const char* message) {
  // The reply runs when `opening` completes, with `opened` saying whether a program took the
  // target.
  const auto reply = [code, message](MethodResult& result, const bool& opened) {
    ReplyNullOrError(result, opened, code, message);
  };
  // Opening changes nothing here, so later calls need not wait for the
  // program to start.
  AnswerWhenDone<bool>(std::move(opening), std::move(result), [] {}, reply);
}

// Runs a crypto operation: its output is the reply, its failure the
// method's one error.
template <class Operation>
void ReplyCrypto(MethodResult& result, const char* message, Operation operation) {
  // The operation fills `output` and returns false on failure; only the fixed message is sent
  // then.
  crypto::Bytes output;
  if (operation(output)) {
    result.success(embedding::ByteList(std::move(output)));
  } else {
    result.error("crypto_error", message);
  }
}

// A block sealed or opened straight into its reply, whose size follows from
// the input's; none when the input is too short to be a sealed block.
template <class Operation>
void ReplyCryptoInPlace(MethodResult& result, const char* message, std::optional<std::size_t> size,
                        Operation operation) {
  // With no size, the error is given without running the operation. Otherwise successBytes gets
  // the size and the operation, and a false return from it also gives the error.
  if (!size || !result.successBytes(*size, operation)) result.error("crypto_error", message);
}

// Sealing grows the block by kSealOverhead bytes; for example, 100 bytes of data need a reply of
// 100 + kSealOverhead bytes.
std::optional<std::size_t> SealedSize(const embedding::ByteList& data) { return data.size() + crypto::kSealOverhead; }

std::optional<std::size_t> OpenedSize(const embedding::ByteList& sealed) {
  // A block shorter than the overhead cannot be a sealed one. Without this check, the unsigned
  // subtraction would wrap to a huge size.
  if (sealed.size() < crypto::kSealOverhead) return std::nullopt;
  return sealed.size() - crypto::kSealOverhead;
}

}  // namespace

QString DeviceName() {
  // An empty host name falls back to kFallbackDeviceName, so the application always gets a name to
  // show.
  const QString name = QSysInfo::machineHostName();
  return name.isEmpty() ? QString::fromLatin1(kFallbackDeviceName) : name;
}

QString ExecutablePath() {
  // readlink writes no terminating zero and cuts long targets short silently. The buffer therefore
  // starts at 1024 bytes and doubles until the link fits with room to spare.
  std::string buffer(1024, '\0');
  for (;;) {
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // A failure (-1) or an empty link gives an empty path.
    if (length <= 0) {
      return QString();
    }
    // A length that reaches buffer.size() - 1 may have been cut off, so only a shorter one is
    // trusted. For example, 1022 bytes in a 1024-byte buffer is returned, while 1023 bytes
    // triggers a retry at 2048.
    if (static_cast<std::size_t>(length) < buffer.size() - 1) {
      return Utf8ToWide(buffer.data(), static_cast<std::size_t>(length));
    }
    buffer.resize(buffer.size() * 2);
  }
}

PlatformHandler::PlatformHandler(embedding::Engine& engine, QWidget* mainWindow, HostServices services)
    : engine(engine),
      mainWindow(mainWindow),
      services(std::move(services)),
      channel(engine.messenger(), platform_channel::kName) {
  // Every incoming call goes through HandleMethodCall, so the ordering rules apply before any
  // dispatch.
  channel.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    HandleMethodCall(call, std::move(result));
  });
  signalContext = std::make_unique<QObject>();
  CreateTrayIcon();
  EnsureTrayIcon();
  CreateStatusWindow();
  WatchForRecoveryTriggers();
  // A click on a notification brings the program forward, as on the icon.
  this->services.notifications->SetActivated([this] { ShowMainWindow(); });
}

PlatformHandler::~PlatformHandler() {
  // The channel handler and the notification callback are cleared first, so no new request or
  // click reaches the object while it is torn down.
  channel.setMethodCallHandler(nullptr);
  services.notifications->SetActivated(nullptr);
  // No signal reaches this object from here on.
  signalContext.reset();
  resumeWatcher.reset();
  DestroyStatusWindow();
  RemoveTrayIcon();
  // Keep-awake is switched off, so a transfer that was running does not keep the computer awake
  // after the handler is gone.
  services.keepAwake->SetRequired(false);
  ReleaseKeyHandles();
}

void PlatformHandler::HandleMethodCall(const MethodCall& call, std::unique_ptr<MethodResult> reply) {
  // A call waits when an answer is pending or when earlier calls still wait. A new call therefore
  // cannot overtake queued ones, even just after the pending answer has cleared.
  if (answerPending || !waitingCalls.empty()) {
    waitingCalls.push_back({call, std::move(reply)});
    return;
  }
  Dispatch(call, std::move(reply));
}

std::function<void()> PlatformHandler::HoldLaterCalls() {
  // The returned function clears the flag and drains the queue. It checks the weak `lifetime`
  // first, because it may run after the handler has been destroyed.
  answerPending = true;
  return [this, alive = std::weak_ptr<int>(lifetime)] {
    if (alive.expired()) return;
    answerPending = false;
    AnswerWaitingCalls();
  };
}

void PlatformHandler::AnswerWaitingCalls() {
  // An answer given at once from inside this loop returns here.
  if (answeringWaitingCalls) return;
  answeringWaitingCalls = true;
  // The loop stops as soon as a dispatched call sets answerPending again, leaving the rest queued
  // until that answer's release function runs.
  while (!answerPending && !waitingCalls.empty()) {
    WaitingCall next = std::move(waitingCalls.front());
    waitingCalls.pop_front();
    Dispatch(next.call, std::move(next.result));
  }
  answeringWaitingCalls = false;
}

// One line per method, tested in this order; names match exactly.
void PlatformHandler::Dispatch(const MethodCall& call, std::unique_ptr<MethodResult> reply) {
  const std::string& method = call.method;
  // A request whose argument is not a map is served as if it had none.
  const ValueMap* arguments = call.arguments.get<ValueMap>();
  // `reply` stays owned here unless a branch moves it into a later answer; the branches that use
  // `result` never move it.
  MethodResult& result = *reply;
  using namespace platform_channel;

  // Each branch returns, so the first match answers, and notImplemented is reached only for an
  // unknown name. Comma expressions let a void action and the success reply share one return.
  if (method == kDeviceName) return result.success(WideToUtf8(DeviceName()));
  if (method == kAppSupportPath) return result.success(WideToUtf8(AppSupportDirectory()));
  if (method == kAppVersion) return result.success(ValueMap{{"buildNumber", product::kBuildNumber}, {"version", product::Version()}});
  if (method == kLaunchAtStartupEnabled) return result.success(LaunchAtStartupEnabled());
  if (method == kSetLaunchAtStartup) return ReplyNullOrError(result, SetLaunchAtStartup(GetBoolArgument(arguments, "enabled")), "startup_error", "Launch at startup could not be changed.");
  if (method == kUpdateDesktopShell) return UpdateDesktopShell(arguments), result.success();
  if (method == kPickFiles) return AnswerPickEntries(false, std::move(reply));
  if (method == kPickFolder) return AnswerPickEntries(true, std::move(reply));
  // These three calls do nothing here and succeed with no value.
  if (method == kRestorePickedFiles) return result.success();
  if (method == kReleasePickedFiles) return result.success();
  if (method == kEnableMulticast) return result.success();
  if (method == kClearNotification) return ClearNotification(), result.success();
  if (method == kPrepareReceiveLocation) return result.success(CreateReceiveFolder());
  if (method == kReceiveFolderPath) return result.success(WideToUtf8(ReceiveFolderPath()));
  if (method == kOpenReceiveFolder) return AnswerOpened(OpenReceiveFolder(), std::move(reply), "open_folder_error", "The receive folder could not be opened.");
  if (method == kSetReceiveFolderName) return ReplyNullOrError(result, SetReceiveFolderName(GetWideStringArgument(arguments, "name")), "folder_name_error", "The receive folder name is invalid.");
  // The name is sanitized before it becomes part of the temporary path.
  if (method == kTemporaryReceivePath) return result.success(WideToUtf8(TemporaryReceivePath(receive::SanitizeFileName(GetWideStringArgument(arguments, "name")))));
  if (method == kPublishReceivedFile) return AnswerPublishReceivedFile(arguments, std::move(reply));
  if (method == kPublishReceivedDirectory) return AnswerPublishReceivedDirectory(arguments, result);
  if (method == kWriteClipboardText) return WriteClipboardText(arguments, result);
  if (method == kOpenExternalUrl) return AnswerOpenExternalUrl(arguments, std::move(reply));
  if (method == kReceivedFileExists) return result.success(QFileInfo::exists(GetWideStringArgument(arguments, "location")));
  if (method == kOpenReceivedFile) return AnswerOpened(OpenWithShell(GetWideStringArgument(arguments, "location")), std::move(reply), "open_file_error", "The received file could not be opened.");
  if (method == kRevealReceivedFile) return AnswerOpened(services.revealer->Reveal(GetWideStringArgument(arguments, "location")), std::move(reply), "reveal_file_error", "The file could not be shown in Explorer.");
  if (method == kReceivedFilePreview) return AnswerReceivedFilePreview(arguments, std::move(reply));
  if (method == kLocateReceivedFiles) return AnswerLocateReceivedFiles(arguments, result);
  // Permission is reported as granted without asking the system.
  if (method == kRequestNotificationPermission) return result.success(true);
  if (method == kSetBackgroundMode) return SetBackgroundMode(arguments, result);
  if (method == kShowNotification) return ShowNotification(GetWideStringArgument(arguments, "title"), GetWideStringArgument(arguments, "body")), result.success();
  if (method == kCryptoCreateIdentity) return ReplyCrypto(result, "A Windows transfer identity could not be created.", [&](auto& out) { return CreateIdentity(out); });
  if (method == kCryptoDeriveSharedKey) return ReplyCrypto(result, "The shared transfer key could not be derived.", [&](auto& out) { return DeriveSharedKey(GetBytesArgument(arguments, "publicKey"), out); });
  // The reply's size is worked out from the input length before the operation runs: SealedSize for
  // encryption, and OpenedSize for decryption, which rejects inputs shorter than the overhead.
  if (method == kCryptoEncrypt) return ReplyCryptoInPlace(result, "Transfer data could not be encrypted.", SealedSize(GetBytesArgument(arguments, "data")), [&](auto out) { return EncryptTransferData(GetBytesArgument(arguments, "key"), GetBytesArgument(arguments, "data"), out); });
  if (method == kCryptoDecrypt) return ReplyCryptoInPlace(result, "Transfer data could not be decrypted.", OpenedSize(GetBytesArgument(arguments, "data")), [&](auto out) { return DecryptTransferData(GetBytesArgument(arguments, "key"), GetBytesArgument(arguments, "data"), out); });
  result.notImplemented();
}

void PlatformHandler::RequestDiscoveryRecovery() {
  // Sent with a null argument; the method name alone carries the request.
  channel.invokeMethod(platform_channel::kDiscoveryRecoveryRequested, Value());
}

bool PlatformHandler::HandlePlatformMessage(QEvent* event) {
  // Only share hand-off events are handled here. Every other event returns false, so the main
  // window processes it as usual.
  if (event->type() == ShareHandOffEvent::EventType()) {
    auto* handOff = static_cast<ShareHandOffEvent*>(event);
    SharedContent content;
    // A record that does not parse is left unhandled and gets no result.
    if (!ParseForwardedShare(&handOff->record, &content)) {
      return false;
    }
    DeliverSharedContent(content);
    ShowMainWindow();
    // The result is set only for a share that was parsed, delivered and followed by showing the
    // window.
    handOff->result = 1;
    return true;
  }
  return false;
}

QString PlatformHandler::AppSupportDirectory() {
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Without a writable data location, only the bare folder name is returned, which is a relative
  // path that nothing here creates.
  if (base.isEmpty()) {
    return QStringLiteral("Kestrovane");
  }
  // The identity key lives here: the folder is the user's alone.
  QDir().mkpath(base);
  // mkpath creates any missing parents; the last folder is made separately so that it gets
  // owner-only permissions.
  QDir(base).mkdir(QStringLiteral("Kestrovane"),
                   QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return base + QStringLiteral("/Kestrovane");
}

bool PlatformHandler::LaunchAtStartupEnabled() { return os::AutostartEnabled(os::ConfigHome()); }

bool PlatformHandler::SetLaunchAtStartup(bool enabled) {
  // Disabling passes an empty program, since only enabling needs the launch command.
  return os::SetAutostart(os::ConfigHome(), enabled, enabled ? os::AutostartProgram(ExecutablePath()) : QString());
}

void PlatformHandler::ReleaseKeyHandles() {
  identityKey.reset();
  ecdhAlgorithm.reset();
}

bool PlatformHandler::CreateIdentity(crypto::Bytes& publicKey) {
  // The handles are passed by reference so the crypto layer can fill them. The app support folder,
  // where the identity key lives, goes along with them.
  return crypto::CreateIdentity(ecdhAlgorithm, identityKey, AppSupportDirectory(), publicKey);
}

bool PlatformHandler::DeriveSharedKey(const embedding::ByteList& publicKey, crypto::Bytes& sharedKey) {
  // Either handle may still be null if no identity was created before; the pointers are passed as
  // they are.
  return crypto::DeriveSharedKey(ecdhAlgorithm.get(), identityKey.get(), publicKey, sharedKey);
}

bool PlatformHandler::EncryptTransferData(const embedding::ByteList& key, const embedding::ByteList& data,
                                          std::span<std::uint8_t> sealed) {
  return crypto::EncryptTransferData(key, data, sealed);
}

bool PlatformHandler::DecryptTransferData(const embedding::ByteList& key, const embedding::ByteList& data,
                                          std::span<std::uint8_t> clear) {
  return crypto::DecryptTransferData(key, data, clear);
}

QCoro::Task<bool> PlatformHandler::OpenWithShell(QString path) {
  // The desktop's opener is started without looking at the path, so a path
  // that is not there has to fail here.
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    co_return false;
  }
  // Held here: the handler may go while the program starts.
  const std::shared_ptr<os::DesktopLauncher> launcher = services.launcher;
  const bool opened = co_await launcher->Open(QUrl::fromLocalFile(path));
  co_return opened;
}

QCoro::Task<bool> PlatformHandler::OpenReceiveFolder() {
  // The folder is created first, so opening a receive folder that was never made still works. A
  // failure to create it is answered as a failed open.
  if (!CreateReceiveFolder()) {
    co_return false;
  }
  const bool opened = co_await OpenWithShell(ReceiveFolderPath());
  co_return opened;
}

void PlatformHandler::WriteClipboardText(const ValueMap* arguments, MethodResult& result) {
  // Each clipboard outcome maps to its own message under one error code.
  switch (services.clipboard->WriteText(GetWideStringArgument(arguments, "text"))) {
    case os::Clipboard::Result::written:
      return result.success();
    case os::Clipboard::Result::openFailed:
      return result.error("clipboard_error", "The clipboard could not be opened.");
    case os::Clipboard::Result::allocationFailed:
      return result.error("clipboard_error", "Clipboard memory could not be allocated.");
    case os::Clipboard::Result::copyFailed:
      return result.error("clipboard_error", "Clipboard text could not be copied.");
  }
}

void PlatformHandler::SetBackgroundMode(const ValueMap* arguments, MethodResult& result) {
  // Only a running transfer keeps the computer awake; anything else withdraws.
  services.keepAwake->SetRequired(GetBoolArgument(arguments, "enabled") &&
                                  GetBoolArgument(arguments, "transferInProgress"));
  result.success();
}

void PlatformHandler::AnswerOpenExternalUrl(const ValueMap* arguments, std::unique_ptr<MethodResult> result) {
  const std::string url = GetStringArgument(arguments, "url");
  const bool web = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  constexpr char kCode[] = "open_url_error";
  constexpr char kMessage[] = "The web link could not be opened.";
  if (!web) {
    return result->error(kCode, kMessage);
  }
  // The UTF-8 link is converted to a QString for QUrl.
  AnswerOpened(services.launcher->Open(QUrl(Utf8ToWide(url))), std::move(result), kCode, kMessage);
}
