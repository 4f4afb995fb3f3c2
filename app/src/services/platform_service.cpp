/*
 * Implements PlatformService as calls on one method channel: each request builds its argument
 * Value with the small encoders at the top, awaits request(), which turns error and
 * not-implemented answers into exceptions, and then checks the answer's shape with readers that
 * throw FormatError. Host events reach the service only after listenForEvents installs a handler
 * on the same channel; _handlePlatformEvent decodes each event and re-emits it as a signal.
 * dispose and the destructor remove that handler, and _disposed keeps a disposed service from
 * listening or emitting again. readClipboardText and selectedFileSize work locally through Qt and
 * never touch the channel.
 */
#include "services/platform_service.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>
#include <QSysInfo>

#include "embedding/platform_channel.h"
#include "shared/errors.h"
#include "shared/formatters.h"
#include "shared/logging.h"

using embedding::ByteList;
using embedding::MethodCall;
using embedding::MethodResponse;
using embedding::Value;
using embedding::ValueList;
using embedding::ValueMap;
// The request and event names.
using namespace platform_channel;

namespace {

// ---- values sent -------------------------------------------------------------

Value text(const QString& value) { return Value(value.toStdString()); }

Value bytes(const QByteArray& value) { return Value(ByteList(value)); }

// As the toolkit's codec does: 32 bits when the number fits, else 64.
Value integer(qint64 value) {
  // A value within the 32-bit range goes as int32, anything else as int64: 2,147,483,647 is sent
  // as 32 bits, 2,147,483,648 as 64.
  if (value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return Value(static_cast<std::int32_t>(value));
  }
  return Value(static_cast<std::int64_t>(value));
}

// The key and the data of one block. Built by moving: a braced list of pairs
// would copy the block once more.
ValueMap blockArguments(const QByteArray& key, const QByteArray& data) {
  ValueMap arguments;
  arguments.emplace("key", bytes(key));
  arguments.emplace("data", bytes(data));
  return arguments;
}

Value textList(const QStringList& values) {
  ValueList list;
  list.reserve(values.size());
  for (const QString& value : values) {
    list.push_back(text(value));
  }
  return Value(std::move(list));
}

// ---- answers read --------------------------------------------------------------

[[noreturn]] void failWrongType(const std::string& method) {
  throw FormatError(QStringLiteral("The host answered %1 with a value of the wrong form.")
                        .arg(QString::fromStdString(method)));
}

// Raised for a null answer where a value is required; a present value of the wrong kind goes to
// failWrongType instead, so the two messages stay distinct.
[[noreturn]] void failMissing(const std::string& method) {
  throw FormatError(
      QStringLiteral("The host answered %1 without a value.").arg(QString::fromStdString(method)));
}

QString fromUtf8(const std::string& value) { return QString::fromStdString(value); }

// Null fails as missing and a non-byte-list fails as wrong type; on success the bytes are copied
// into a new QByteArray of the list's length.
QByteArray requiredBytes(const Value& value, const std::string& method) {
  if (value.isNull()) {
    failMissing(method);
  }
  const ByteList* list = value.get<ByteList>();
  if (list == nullptr) {
    failWrongType(method);
  }
  return QByteArray(reinterpret_cast<const char*>(list->data()), static_cast<qsizetype>(list->size()));
}

QString requiredText(const Value& value, const std::string& method) {
  if (value.isNull()) {
    failMissing(method);
  }
  const std::string* string = value.get<std::string>();
  if (string == nullptr) {
    failWrongType(method);
  }
  return fromUtf8(*string);
}

// A null answer reads as false, while any other non-boolean still fails, so only an absent answer
// is forgiven.
bool boolOrFalse(const Value& value, const std::string& method) {
  if (value.isNull()) {
    return false;
  }
  const bool* flag = value.get<bool>();
  if (flag == nullptr) {
    failWrongType(method);
  }
  return *flag;
}

// Returns a pointer into `map`, valid only while the map lives, or null when the key is absent; a
// key present with a null Value yields a non-null pointer.
const Value* field(const ValueMap& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() ? nullptr : &it->second;
}

[[noreturn]] void failEntry(const char* key) {
  throw FormatError(QStringLiteral("The host's entry has no valid \"%1\".").arg(QLatin1String(key)));
}

// An absent key, a null value and a non-text value all fail alike, with the key named.
QString requiredTextField(const ValueMap& map, const char* key) {
  const Value* value = field(map, key);
  const std::string* string = value ? value->get<std::string>() : nullptr;
  if (string == nullptr) {
    failEntry(key);
  }
  return fromUtf8(*string);
}

// Unlike requiredTextField, an absent key or a null value gives none; only a present value of
// another type fails.
std::optional<QString> optionalTextField(const ValueMap& map, const char* key) {
  const Value* value = field(map, key);
  if (value == nullptr || value->isNull()) {
    return std::nullopt;
  }
  const std::string* string = value->get<std::string>();
  if (string == nullptr) {
    failEntry(key);
  }
  return fromUtf8(*string);
}

// Accepts either width the codec sends (see integer), widening int32 to qint64; an absent key or
// any other type, a double included, fails.
qint64 requiredIntegerField(const ValueMap& map, const char* key) {
  const Value* value = field(map, key);
  if (value != nullptr) {
    if (const auto* small = value->get<std::int32_t>()) {
      return *small;
    }
    if (const auto* large = value->get<std::int64_t>()) {
      return *large;
    }
  }
  failEntry(key);
}

// The returned reference points into `value` and is valid only as long as that Value lives.
const ValueMap& requiredMap(const Value& value) {
  const ValueMap* map = value.get<ValueMap>();
  if (map == nullptr) {
    throw FormatError(QStringLiteral("The host's entry is not a map."));
  }
  return *map;
}

// The host's entry map of a picked, dropped, shared or staged item.
ShareFile shareFileFromResult(const Value& value) {
  // path, name and size are required; relativePath, kind and text are optional.
  const ValueMap& map = requiredMap(value);
  ShareFile entry;
  entry.path = requiredTextField(map, "path");
  entry.name = requiredTextField(map, "name");
  entry.size = requiredIntegerField(map, "size");
  entry.relativePath = optionalTextField(map, "relativePath");
  // An absent or null kind leaves entry.kind as ShareFile initializes it; a text that names no
  // ShareEntryKind member fails rather than being dropped.
  if (const auto kind = optionalTextField(map, "kind")) {
    const auto member = enumFromName<ShareEntryKind>(*kind);
    if (!member) {
      failEntry("kind");
    }
    entry.kind = *member;
  }
  entry.text = optionalTextField(map, "text");
  return entry;
}

// One malformed item fails the whole list, so callers never receive a partial listing.
QList<ShareFile> shareFilesFromResult(const Value& value) {
  const ValueList* list = value.get<ValueList>();
  if (list == nullptr) {
    throw FormatError(QStringLiteral("The host's entries are not a list."));
  }
  QList<ShareFile> entries;
  entries.reserve(static_cast<qsizetype>(list->size()));
  for (const Value& item : *list) {
    entries.append(shareFileFromResult(item));
  }
  return entries;
}

// A null answer gives an empty list; a non-list fails with the method named, before
// shareFilesFromResult's own message could apply.
QList<ShareFile> shareFilesOrEmpty(const Value& value, const std::string& method) {
  if (value.isNull()) {
    return {};
  }
  if (!value.is<ValueList>()) {
    failWrongType(method);
  }
  return shareFilesFromResult(value);
}

ReceivedFile receivedFileFromResult(const Value& value) {
  const ValueMap& map = requiredMap(value);
  ReceivedFile file;
  file.name = requiredTextField(map, "name");
  file.location = requiredTextField(map, "location");
  file.size = requiredIntegerField(map, "size");
  return file;
}

// ---- requests -------------------------------------------------------------------

// Everything touching the channel happens before the first suspension.
QCoro::Task<Value> request(embedding::MethodChannel& channel, std::string method, Value arguments) {
  // `method` and `arguments` are taken by value so they live in the coroutine frame; `method` is
  // still needed after the wait to name an unserved method.
  MethodResponse response = co_await channel.call(method, std::move(arguments));
  if (response.isError()) {
    // The details are forwarded only when they are text; details of any other form become an empty
    // string.
    const std::string* details = response.errorDetails.get<std::string>();
    throw PlatformError(fromUtf8(response.errorCode), fromUtf8(response.errorMessage),
                        details != nullptr ? fromUtf8(*details) : QString());
  }
  // Checked after the error case, so an error answer is never reported as not implemented.
  if (response.isNotImplemented()) {
    throw NotImplementedError(fromUtf8(method));
  }
  co_return std::move(response.value);
}

// A publish the disk refused fails with a StorageError naming the cause.
QCoro::Task<QString> publishRequest(embedding::MethodChannel& channel, std::string method, ValueMap arguments) {
  try {
    const Value answer = co_await request(channel, method, Value(std::move(arguments)));
    // A FormatError from requiredText is not a PlatformError, so it passes through the catch
    // unchanged.
    co_return requiredText(answer, method);
  } catch (const PlatformError& error) {
    // When storageProblemOf finds no problem in the details, `throw;` rethrows the original
    // PlatformError with its code and details intact; otherwise only the message is carried into
    // the StorageError.
    const std::optional<StorageProblem> problem = storageProblemOf(error.details());
    if (!problem) {
      throw;
    }
    throw StorageError(*problem, error.message());
  }
}

// ---- the desktop status -----------------------------------------------------------

QString stateLabel(TransferState state) {
  switch (state) {
    case TransferState::waiting:
      return QStringLiteral("Waiting");
    case TransferState::transferring:
      return QStringLiteral("Transferring");
    case TransferState::complete:
      return QStringLiteral("Complete");
    case TransferState::cancelled:
      return QStringLiteral("Cancelled");
    case TransferState::failed:
      return QStringLiteral("Failed");
  }
  // Reached only for a value outside the five listed states; the label is then empty.
  return {};
}

// Builds the map the desktop shell shows for one transfer; `active` selects a byte-progress label
// for the current transfer instead of the size-and-state label used for recent ones.
Value desktopTransfer(const TransferRecord& record, bool active) {
  // Space, middle dot, space: the separator between the size part and the percent or state.
  const QString separator = QStringLiteral(" \u00b7 ");
  const QString title = (record.direction == TransferDirection::sent ? QStringLiteral("Sending to")
                                                                       : QStringLiteral("Receiving from")) +
                        QLatin1Char(' ') + record.shownPeerName();
  const QStringList files = record.shownFiles();
  QString item;
  // With shown files a.jpg, b.jpg and c.jpg the item reads "a.jpg + 2 more"; a single file shows
  // just its own name.
  if (files.isEmpty()) {
    item = QStringLiteral("Transfer details unavailable");
  } else if (files.size() == 1) {
    item = files.first();
  } else {
    item = files.first() + QStringLiteral(" + ") + QString::number(files.size() - 1) +
           QStringLiteral(" more");
  }
  const double progress = record.progress();
  QString label;
  if (active) {
    // Whole percent from the byte counts themselves: the floating ratio would
    // show 29 of 100 bytes as 28%.
    const qint64 done = std::clamp<qint64>(record.transferredBytes, 0, std::max<qint64>(record.totalBytes, 0));
    // done is clamped into [0, totalBytes], so 150 of 100 bytes counts as 100 and a negative total
    // gives 0; the 128-bit product keeps done * 100 from overflowing qint64 for totals beyond
    // about 9.2e16 bytes, and a zero total yields 0% instead of dividing by zero.
    const int wholePercent =
        record.totalBytes > 0 ? static_cast<int>(static_cast<__int128>(done) * 100 / record.totalBytes) : 0;
    // Until the state is complete the percent stops at 99, so 1000 of 1000 bytes still shows 99%;
    // a complete record shows 100% whatever its counts.
    const int percent = record.state == TransferState::complete ? 100 : std::min(wholePercent, 99);
    label = formatters::formatBytes(record.transferredBytes) + QStringLiteral(" of ") +
            formatters::formatBytes(record.totalBytes) + separator + QString::number(percent) +
            QLatin1Char('%');
  } else {
    label = formatters::formatBytes(record.totalBytes) + separator + stateLabel(record.state);
  }
  ValueMap map;
  map["id"] = text(record.id);
  map["title"] = text(title);
  map["item"] = text(item);
  // The state is sent by its enumerator name as a key, separate from the English label inside
  // progressLabel.
  map["stateKey"] = Value(std::string(enumNameUtf8(record.state)));
  map["progress"] = Value(progress);
  map["progressLabel"] = text(label);
  return Value(std::move(map));
}

}  // namespace

// The channel is bound to the messenger here but handles no host events until listenForEvents
// installs a handler.
PlatformService::PlatformService(embedding::BinaryMessenger& messenger, QObject* parent)
    : QObject(parent), _channel(messenger, platform_channel::kName) {}

// Removing the handler keeps the channel from calling the lambda that captured `this` after this
// object is gone.
PlatformService::~PlatformService() {
  if (_isListening) {
    _channel.setMethodCallHandler(nullptr);
  }
}

// Returns early when a handler is already installed, so it is set only once, and after dispose, so
// a disposed service never listens again.
void PlatformService::listenForEvents() {
  if (_isListening || _disposed) {
    return;
  }
  // Each event is answered: success once handling returns, or an error with code "event_error" and
  // the error's message when handling throws an AppError.
  _channel.setMethodCallHandler(
      [this](const MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
        try {
          _handlePlatformEvent(call);
          result->success();
        } catch (const AppError& error) {
          // The event is dropped; the others are unaffected.
          logging::passedOver(lcPlatform, "a host event");
          result->error("event_error", error.message().toStdString());
        }
      });
  _isListening = true;
}

// Marks the service disposed even when it never listened, which also blocks any later
// listenForEvents; requests keep using _channel.
void PlatformService::dispose() {
  if (_isListening) {
    _channel.setMethodCallHandler(nullptr);
    _isListening = false;
  }
  _disposed = true;
}

void PlatformService::_handlePlatformEvent(const MethodCall& call) {
  if (_disposed) {
    return;
  }
  // A method name matching none of the branches emits nothing, and the handler still answers it
  // with success.
  const std::string& method = call.method;
  const Value& arguments = call.arguments;
  // Both event names carry a list of entries and share one signal; a null argument emits nothing,
  // and a malformed list throws, which the handler reports back as an error.
  if (method == kFilesDropped || method == kSharedEntries) {
    if (arguments.isNull()) {
      return;
    }
    emit droppedFiles(shareFilesFromResult(arguments));
  } else if (method == kDragActiveChanged) {
    // A null argument counts as false; any other non-boolean throws before anything is emitted.
    if (!arguments.isNull() && !arguments.is<bool>()) {
      throw FormatError(QStringLiteral("The drag state is not a boolean."));
    }
    emit dragActive(arguments.isNull() ? false : *arguments.get<bool>());
  } else if (method == kDiscoveryRecoveryRequested) {
    emit discoveryRecoveryRequests();
  } else if (method == kAutomaticScreenshotDetected) {
    // Arguments that are not a map are ignored without an error, but a map with a bad entry still
    // throws through shareFileFromResult.
    if (arguments.is<ValueMap>()) {
      emit automaticScreenshotFiles(shareFileFromResult(arguments));
    }
  }
}

// The host's answer must be a byte list; its content is returned unchanged.
QCoro::Task<QByteArray> PlatformService::createIdentity() {
  const Value answer = co_await request(_channel, kCryptoCreateIdentity, Value());
  co_return requiredBytes(answer, kCryptoCreateIdentity);
}

QCoro::Task<QByteArray> PlatformService::deriveSharedKey(QByteArray publicKey) {
  ValueMap arguments{{"publicKey", bytes(publicKey)}};
  const Value answer = co_await request(_channel, kCryptoDeriveSharedKey, Value(std::move(arguments)));
  co_return requiredBytes(answer, kCryptoDeriveSharedKey);
}

QCoro::Task<QByteArray> PlatformService::encrypt(QByteArray key, QByteArray data) {
  // The key and data go as byte lists under "key" and "data"; decrypt sends the same shape under
  // its own method name.
  ValueMap arguments = blockArguments(key, data);
  const Value answer = co_await request(_channel, kCryptoEncrypt, Value(std::move(arguments)));
  co_return requiredBytes(answer, kCryptoEncrypt);
}

QCoro::Task<QByteArray> PlatformService::decrypt(QByteArray key, QByteArray data) {
  ValueMap arguments = blockArguments(key, data);
  const Value answer = co_await request(_channel, kCryptoDecrypt, Value(std::move(arguments)));
  co_return requiredBytes(answer, kCryptoDecrypt);
}

QCoro::Task<QString> PlatformService::appSupportPath() {
  const Value answer = co_await request(_channel, kAppSupportPath, Value());
  co_return requiredText(answer, kAppSupportPath);
}

// Only a null answer falls back to the local host name; an answer of any other non-text type still
// fails.
QCoro::Task<QString> PlatformService::deviceName() {
  const Value answer = co_await request(_channel, kDeviceName, Value());
  if (answer.isNull()) {
    co_return QSysInfo::machineHostName();
  }
  co_return requiredText(answer, kDeviceName);
}

// A null answer, an absent key or a null field gives empty strings; a non-map answer or a non-text
// field fails as wrong type.
QCoro::Task<AppVersion> PlatformService::appVersion() {
  const Value answer = co_await request(_channel, kAppVersion, Value());
  AppVersion version;
  if (answer.isNull()) {
    co_return version;
  }
  const ValueMap* map = answer.get<ValueMap>();
  if (map == nullptr) {
    failWrongType(kAppVersion);
  }
  const auto read = [map](const char* key) {
    const Value* value = field(*map, key);
    if (value == nullptr || value->isNull()) {
      return QString();
    }
    const std::string* string = value->get<std::string>();
    if (string == nullptr) {
      failWrongType(kAppVersion);
    }
    return fromUtf8(*string);
  };
  version.buildNumber = read("buildNumber");
  version.version = read("version");
  co_return version;
}

QCoro::Task<bool> PlatformService::launchAtStartupEnabled() {
  const Value answer = co_await request(_channel, kLaunchAtStartupEnabled, Value());
  co_return boolOrFalse(answer, kLaunchAtStartupEnabled);
}

QCoro::Task<void> PlatformService::setLaunchAtStartup(bool enabled) {
  ValueMap arguments{{"enabled", Value(enabled)}};
  co_await request(_channel, kSetLaunchAtStartup, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::setReceiveFolderName(QString name) {
  ValueMap arguments{{"name", text(name)}};
  co_await request(_channel, kSetReceiveFolderName, Value(std::move(arguments)));
}

QCoro::Task<bool> PlatformService::prepareReceiveLocation() {
  const Value answer = co_await request(_channel, kPrepareReceiveLocation, Value());
  co_return boolOrFalse(answer, kPrepareReceiveLocation);
}

QCoro::Task<QString> PlatformService::receiveFolderPath() {
  const Value answer = co_await request(_channel, kReceiveFolderPath, Value());
  co_return requiredText(answer, kReceiveFolderPath);
}

QCoro::Task<QString> PlatformService::temporaryReceivePath(QString name) {
  ValueMap arguments{{"name", text(name)}};
  const Value answer = co_await request(_channel, kTemporaryReceivePath, Value(std::move(arguments)));
  co_return requiredText(answer, kTemporaryReceivePath);
}

QCoro::Task<QString> PlatformService::publishReceivedFile(QString path, QString name) {
  ValueMap arguments{{"path", text(path)}, {"name", text(name)}};
  QString location = co_await publishRequest(_channel, kPublishReceivedFile, std::move(arguments));
  co_return location;
}

QCoro::Task<QString> PlatformService::publishReceivedEntry(QString path, QString name,
                                                           QString relativePath) {
  ValueMap arguments{{"path", text(path)}, {"name", text(name)}, {"relativePath", text(relativePath)}};
  // Same host method as publishReceivedFile; the added "relativePath" key is the only difference
  // in what is sent.
  QString location = co_await publishRequest(_channel, kPublishReceivedFile, std::move(arguments));
  co_return location;
}

QCoro::Task<QString> PlatformService::publishReceivedDirectory(QString relativePath) {
  ValueMap arguments{{"relativePath", text(relativePath)}};
  // Sends no file path, only the relative path, and returns the host's text answer; a disk refusal
  // becomes a StorageError as for files.
  QString location = co_await publishRequest(_channel, kPublishReceivedDirectory, std::move(arguments));
  co_return location;
}

QCoro::Task<void> PlatformService::writeClipboardText(QString value) {
  ValueMap arguments{{"text", text(value)}};
  co_await request(_channel, kWriteClipboardText, Value(std::move(arguments)));
}

// A null answer gives an empty list; a non-list fails as wrong type, and one malformed entry fails
// the whole call.
QCoro::Task<QList<ReceivedFile>> PlatformService::locateReceivedFiles(QStringList names) {
  ValueMap arguments{{"names", textList(names)}};
  const Value answer = co_await request(_channel, kLocateReceivedFiles, Value(std::move(arguments)));
  QList<ReceivedFile> files;
  if (answer.isNull()) {
    co_return files;
  }
  const ValueList* list = answer.get<ValueList>();
  if (list == nullptr) {
    failWrongType(kLocateReceivedFiles);
  }
  for (const Value& item : *list) {
    files.append(receivedFileFromResult(item));
  }
  co_return files;
}

QCoro::Task<bool> PlatformService::receivedFileExists(QString location) {
  ValueMap arguments{{"location", text(location)}};
  const Value answer = co_await request(_channel, kReceivedFileExists, Value(std::move(arguments)));
  co_return boolOrFalse(answer, kReceivedFileExists);
}

QCoro::Task<std::optional<QByteArray>> PlatformService::filePreview(QString location,
                                                                    qint64 maximumDimension) {
  // maximumDimension goes through integer, so the default 1200 is sent as a 32-bit number.
  ValueMap arguments{{"location", text(location)}, {"maximumDimension", integer(maximumDimension)}};
  const Value answer = co_await request(_channel, kReceivedFilePreview, Value(std::move(arguments)));
  // A null answer means no preview; any non-null answer that is not bytes fails.
  if (answer.isNull()) {
    co_return std::nullopt;
  }
  co_return requiredBytes(answer, kReceivedFilePreview);
}

QCoro::Task<void> PlatformService::revealReceivedFile(QString location) {
  ValueMap arguments{{"location", text(location)}};
  co_await request(_channel, kRevealReceivedFile, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::openReceivedFile(QString location) {
  ValueMap arguments{{"location", text(location)}};
  co_await request(_channel, kOpenReceivedFile, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::openReceiveFolder() {
  co_await request(_channel, kOpenReceiveFolder, Value());
}

QCoro::Task<QList<ShareFile>> PlatformService::pickFiles() {
  const Value answer = co_await request(_channel, kPickFiles, Value());
  co_return shareFilesOrEmpty(answer, kPickFiles);
}

QCoro::Task<QList<ShareFile>> PlatformService::pickFolder() {
  const Value answer = co_await request(_channel, kPickFolder, Value());
  co_return shareFilesOrEmpty(answer, kPickFolder);
}

// Paths are sent in the given order with duplicates and empty paths kept, unlike
// restorePickedFiles.
QCoro::Task<void> PlatformService::releasePickedFiles(QList<ShareFile> entries) {
  QStringList paths;
  for (const ShareFile& entry : entries) {
    paths.append(entry.path);
  }
  ValueMap arguments{{"paths", textList(paths)}};
  co_await request(_channel, kReleasePickedFiles, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::restorePickedFiles(QList<ShareFile> entries) {
  QStringList paths;
  QSet<QString> seen;
  for (const ShareFile& entry : entries) {
    // Empty paths are skipped and only the first occurrence of each path is kept, in order: [a,
    // "", b, a] sends [a, b].
    if (!entry.path.isEmpty() && !seen.contains(entry.path)) {
      seen.insert(entry.path);
      paths.append(entry.path);
    }
  }
  ValueMap arguments{{"paths", textList(paths)}};
  co_await request(_channel, kRestorePickedFiles, Value(std::move(arguments)));
}

QCoro::Task<ShareFile> PlatformService::stageCapturedPhoto(QString path, QString name) {
  ValueMap arguments{{"path", text(path)}, {"name", text(name)}};
  const Value answer = co_await request(_channel, kStageCapturedPhoto, Value(std::move(arguments)));
  // A null answer fails as a FileSystemError with an empty path rather than as a FormatError.
  if (answer.isNull()) {
    throw FileSystemError(QStringLiteral("The captured photo could not be staged."), QString());
  }
  co_return shareFileFromResult(answer);
}

QCoro::Task<void> PlatformService::enableMulticast() {
  co_await request(_channel, kEnableMulticast, Value());
}

QCoro::Task<void> PlatformService::showNotification(QString id, QString title, QString body) {
  ValueMap arguments{{"id", text(id)}, {"title", text(title)}, {"body", text(body)}};
  co_await request(_channel, kShowNotification, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::clearNotification(QString id) {
  ValueMap arguments{{"id", text(id)}};
  co_await request(_channel, kClearNotification, Value(std::move(arguments)));
}

QCoro::Task<bool> PlatformService::requestNotificationPermission() {
  const Value answer = co_await request(_channel, kRequestNotificationPermission, Value());
  co_return boolOrFalse(answer, kRequestNotificationPermission);
}

QCoro::Task<void> PlatformService::setBackgroundMode(bool enabled, QString title, QString body,
                                                     bool transferInProgress, qint64 transferredBytes,
                                                     qint64 totalBytes) {
  // The byte counts pass through integer, so each goes as 32 or 64 bits by its own size.
  ValueMap arguments{{"enabled", Value(enabled)},
                     {"title", text(title)},
                     {"body", text(body)},
                     {"transferInProgress", Value(transferInProgress)},
                     {"transferredBytes", integer(transferredBytes)},
                     {"totalBytes", integer(totalBytes)}};
  co_await request(_channel, kSetBackgroundMode, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::updateDesktopShell(bool visible,
                                                      std::optional<TransferRecord> activeTransfer,
                                                      QList<TransferRecord> recentTransfers) {
  // Recent transfers use the size-and-state label; the active one, when present, gets the
  // byte-progress label, and its absence is sent as a null Value.
  ValueList recent;
  for (const TransferRecord& record : recentTransfers) {
    recent.push_back(desktopTransfer(record, false));
  }
  ValueMap arguments{{"visible", Value(visible)},
                     {"activeTransfer", activeTransfer ? desktopTransfer(*activeTransfer, true) : Value()},
                     {"recentTransfers", Value(std::move(recent))}};
  co_await request(_channel, kUpdateDesktopShell, Value(std::move(arguments)));
}

QCoro::Task<void> PlatformService::openExternalUrl(QUrl uri) {
  const QString scheme = uri.scheme();
  if (scheme != QLatin1String("https") && scheme != QLatin1String("http")) {
    throw ArgumentError(QStringLiteral("Only web links can be opened."), QStringLiteral("url"));
  }
  // The address is sent fully percent-encoded.
  ValueMap arguments{{"url", text(uri.toString(QUrl::FullyEncoded))}};
  co_await request(_channel, kOpenExternalUrl, Value(std::move(arguments)));
}

std::optional<QString> PlatformService::readClipboardText() const {
  // qobject_cast yields null when no application exists or it is not a QGuiApplication, and only a
  // QGuiApplication provides the clipboard.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) {
    return std::nullopt;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  // The clipboard may hold no data or only non-text formats such as images; both read as none.
  if (data == nullptr || !data->hasText()) {
    return std::nullopt;
  }
  return data->text();
}

qint64 PlatformService::selectedFileSize(const QString& path) const {
  const QFileInfo info(path);
  // Checks run in order: a directory fails first, then an existing non-regular file; a path that
  // does not exist passes both and fails at open with the system's error text.
  if (info.isDir()) {
    throw FileSystemError(QStringLiteral("The selected item is a folder, not a file."), path);
  }
  // Opening a pipe or a device would wait for the other end on the event loop.
  if (info.exists() && !info.isFile()) {
    throw FileSystemError(QStringLiteral("The selected item is not a regular file."), path);
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw FileSystemError(file.errorString(), path);
  }
  // The size of the opened file; `file` closes when it goes out of scope.
  return file.size();
}
