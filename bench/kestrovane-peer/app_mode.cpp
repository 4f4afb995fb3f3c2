// app: the application's own controller, headless, over the host's
// dispatcher on the peer's folder. It receives as the program does (asking
// nobody: offers wait unless auto-accept is on) and, given paths, sends them
// through its own queue, then ends. Prints "started" once the start-up ended,
// "recipient" when it knows where to send, and one "history" line for every
// change of a history record.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThreadPool>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "controllers/kestrovane_controller.h"
#include "controllers/state_file_rules.h"
#include "embedding/method_channel.h"
#include "embedding/platform_channel.h"
#include "models/json_fields.h"
#include "modes.h"
#include "peer.h"
#include "peer_arguments.h"
#include "peer_log.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"
#include "shared/replace_file.h"

namespace peer {

namespace {

using embedding::Value;
using embedding::ValueMap;
using json_fields::text;

constexpr std::chrono::seconds kDiscoveryWait{60};

struct AppRequest {
  bool autoAccept = false;
  bool hidden = false;
  // A discovered device's name, or ADDRESS:PORT.
  std::optional<QString> sendTo;
  qint64 version = transfer_protocol::kCurrentVersion;
  QList<ShareFile> entries;
};

std::optional<AppRequest> parse(const QStringList& arguments) {
  AppRequest request;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == u"--auto-accept") {
      request.autoAccept = true;
    } else if (argument == u"--hidden") {
      request.hidden = true;
    } else if (argument == u"--send-to" && hasValue) {
      request.sendTo = arguments[++i];
    } else if (argument == u"--version" && hasValue) {
      bool ok = false;
      request.version = arguments[++i].toLongLong(&ok);
      if (!ok) return std::nullopt;
    } else if (argument == u"--text" && hasValue) {
      request.entries.append(ShareFile::fromText(arguments[++i]));
    } else if (argument.startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      addPath(argument, request.entries);
    }
  }
  if (request.sendTo.has_value() == request.entries.isEmpty()) return std::nullopt;
  return request;
}

// The name, auto-accept and visibility go into the settings the start-up
// reads; whatever else the file holds stays.
void writeSettings(const QString& support, const QString& name, const AppRequest& request) {
  const QString path = support + QLatin1Char('/') + state_files::settingsFile;
  std::optional<QByteArray> stored;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) stored = file.readAll();
  const KestrovaneSettings settings =
      state_files::readSettings(stored, name)
          .copyWith({.deviceName = name, .visible = !request.hidden, .autoAcceptTransfers = request.autoAccept});
  replace_file::replaceFileContents(path, state_files::encodeSettings(settings));
}

// One line per record whose reported fields changed since its last line.
class HistoryLog {
 public:
  void print(const QList<TransferRecord>& history) {
    for (const TransferRecord& record : history) {
      Json line = {{"id", text(record.id)},
                   {"direction", json_fields::enumValue(record.direction)},
                   {"state", json_fields::enumValue(record.state)},
                   {"transferredBytes", record.transferredBytes},
                   {"verificationCode", json_fields::textOrNull(record.verificationCode)}};
      Json& last = _last[record.id];
      if (last != line) {
        last = line;
        logEvent("history", line);
      }
    }
  }

 private:
  std::map<QString, Json> _last;
};

// The entries as the host hands a share over.
Value entryMaps(const QList<ShareFile>& entries) {
  embedding::ValueList list;
  for (const ShareFile& entry : entries) {
    ValueMap map{{"path", Value(entry.path.toStdString())},
                 {"name", Value(entry.name.toStdString())},
                 {"size", Value(static_cast<std::int64_t>(entry.size))},
                 {"kind", Value(std::string(json_fields::enumValue(entry.kind).get<std::string>()))}};
    if (entry.relativePath) map.emplace("relativePath", Value(entry.relativePath->toStdString()));
    if (entry.text) map.emplace("text", Value(entry.text->toStdString()));
    list.push_back(std::move(map));
  }
  return Value(std::move(list));
}

// Runs the event loop until `done` holds, looked at after every change and
// every second; false when `limit` passes first.
bool runUntil(KestrovaneController& controller, const std::function<bool()>& done,
              std::optional<std::chrono::milliseconds> limit = std::nullopt) {
  QEventLoop loop;
  const auto check = [&] {
    if (done()) loop.quit();
  };
  QObject::connect(&controller, &KestrovaneController::changed, &loop, check);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  tick.start(1000);
  bool timedOut = false;
  if (limit) {
    QTimer::singleShot(*limit, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
  }
  if (!done()) loop.exec();
  return !timedOut || done();
}

// A device discovered under that name, or the one at ADDRESS:PORT, which the
// queue keeps with its address (used while nothing at all is discovered).
std::optional<NearbyPeer> recipient(KestrovaneController& controller, const QString& target, qint64 version) {
  if (const std::optional<PeerAddress> address = parsePeerAddress(target)) {
    NearbyPeer peer;
    peer.id = target;
    peer.name = target;
    peer.address = address->address;
    peer.port = address->port;
    peer.platform = QStringLiteral("linux");
    peer.transferVersion = version;
    peer.capabilities = transfer_protocol::capabilities();
    return peer;
  }
  std::optional<NearbyPeer> found;
  runUntil(
      controller,
      [&] {
        for (const NearbyPeer& peer : controller.peers()) {
          if (peer.name == target) found = peer;
        }
        return found.has_value();
      },
      kDiscoveryWait);
  return found;
}

bool hasEnded(const KestrovaneController& controller, const QString& id) {
  if (controller.queuedStatus(id) == QueuedTransferStatus::paused) return true;
  for (const TransferRecord& record : controller.history()) {
    if (record.id == id) {
      return record.state != TransferState::waiting && record.state != TransferState::transferring;
    }
  }
  return true;
}

// Sends the entries through the controller's queue and waits for the end:
// 0 when every transfer completed, 1 when one did not, 2 when nothing could
// be sent.
int sendThroughQueue(KestrovaneController& controller, Peer& peer, const AppRequest& request) {
  embedding::MethodChannel(peer.host().host(), platform_channel::kName)
      .invokeMethod(platform_channel::kSharedEntries, entryMaps(request.entries));
  runUntil(controller, [&] { return !controller.selectedFiles().isEmpty() && !controller.attachingItems(); });
  const std::optional<NearbyPeer> to = recipient(controller, *request.sendTo, request.version);
  if (!to) {
    logEvent("error", {{"message", text(QStringLiteral("No device was found as ") + *request.sendTo)}});
    return 2;
  }
  logEvent("recipient", {{"id", text(to->id)},
                         {"name", text(to->name)},
                         {"address", text(to->address.toString())},
                         {"port", to->port}});
  controller.selectPeer(*to);
  if (!controller.canSend()) {
    logEvent("error", {{"message", text(QStringLiteral("The selection cannot be sent."))}});
    return 2;
  }
  QStringList before;
  for (const QueuedTransfer& entry : controller.outgoingQueue()) before.append(entry.id);
  try {
    finish(controller.sendSelectedFiles());
  } catch (const AppError& error) {
    // The transfers run even when the queue could not be written.
    logEvent("error", {{"message", text(error.message())}});
  }
  QStringList sent;
  for (const QueuedTransfer& entry : controller.outgoingQueue()) {
    if (!before.contains(entry.id)) sent.append(entry.id);
  }
  runUntil(controller, [&] {
    for (const QString& id : sent) {
      if (!hasEnded(controller, id)) return false;
    }
    return true;
  });
  for (const TransferRecord& record : controller.history()) {
    if (sent.contains(record.id) && record.state != TransferState::complete) return 1;
  }
  return 0;
}

// The state files' writes that were queued before the teardown end before
// the process does: each runs on the thread pool and, through the event loop,
// starts the one queued behind it.
void settle() {
  for (int round = 0; round < 8; ++round) {
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
  }
}

}  // namespace

int runApp(Peer& peer, const QStringList& arguments) {
  const std::optional<AppRequest> request = parse(arguments);
  if (!request) {
    return kUsageError;
  }
  try {
    writeSettings(finish(peer.platform().appSupportPath()), peer.deviceName(), *request);
  } catch (const AppError& error) {
    logEvent("error", {{"message", text(error.message())}});
    return 1;
  }
  ControllerEnvironment environment;
  environment.messenger = &peer.host().app();
  environment.assetsPath = builtAssetsPath();
  KestrovaneController controller(std::move(environment));
  HistoryLog log;
  QObject::connect(&controller, &KestrovaneController::changed, [&] { log.print(controller.history()); });
  finish(controller.initialise());
  logEvent("started", {{"port", controller.transferPort()},
                       {"deviceId", json_fields::textOrNull(controller.deviceId())},
                       {"receiveFolder", text(peer.receiveFolder())},
                       {"error", json_fields::textOrNull(controller.errorMessage())}});
  int status = 0;
  if (controller.errorMessage()) {
    status = 1;
  } else if (request->sendTo) {
    status = sendThroughQueue(controller, peer, *request);
  } else {
    runUntilTerminated();
  }
  controller.dispose();
  settle();
  return status;
}

}  // namespace peer
