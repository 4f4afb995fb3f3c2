/*
 * Gives a command-line peer its lasting state and its logging hooks. The constructor takes the
 * folder and name and derives the device id from the folder. prepare() must then finish
 * successfully before serviceOptions() is called, since it fills the public key and resume root
 * that the options copy. serviceOptions() turns each engine callback into one JSON log line. The
 * free helpers log an incoming offer and read a transfer id without letting an AppError escape.
 */
#include "peer.h"

#include <QCoreApplication>
#include <QDir>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "peer_folder.h"
#include "peer_log.h"
#include "shared/errors.h"

namespace peer {

namespace {

const QString kReceiveFolderName = QStringLiteral("Kestrovane");

Json text(const QString& value) { return json_fields::text(value); }

}  // namespace

Peer::Peer(QString folder, QString deviceName)
    : _folder(std::move(folder)),
      _deviceName(std::move(deviceName)),
      _deviceId(peer::deviceId(_folder)),
      _platform(_host.app()) {
  // A peer opens and shows nothing on a desktop: such requests fail.
  _host.services.launcher->result = false;
  _host.services.revealer->result = false;
}

// The steps run in order and stop at the first AppError, which is logged once and turns into
// false; main then exits with 1. The resume store sits in a resume folder under the app support
// path.
QCoro::Task<bool> Peer::prepare() {
  try {
    _publicKey = co_await _platform.createIdentity();
    const QString support = co_await _platform.appSupportPath();
    _resumeRoot = support + QStringLiteral("/resume");
    co_await _platform.setReceiveFolderName(kReceiveFolderName);
  } catch (const AppError& error) {
    logEvent("error", {{"message", text(error.message())}});
    co_return false;
  }
  co_return true;
}

// Read from the host's handler on each call, not kept in the peer.
QString Peer::receiveFolder() const { return _host.handler().ReceiveFolderPath(); }

// Copies the key and resume root as they stand at the call, so both are unset if prepare() has not
// succeeded.
TransferServiceOptions Peer::serviceOptions() {
  TransferServiceOptions options;
  options.platform = &_platform;
  options.deviceId = _deviceId;
  options.deviceName = _deviceName;
  options.publicKey = _publicKey;
  options.resumeRootPath = _resumeRoot;
  options.onProgress = [](const QString& id, qint64 bytes) {
    logEvent("progress", {{"transferId", text(id)}, {"transferredBytes", bytes}});
  };
  options.onVerificationCode = [](const QString& id, const QString& code) {
    logEvent("verificationCode", {{"transferId", text(id)}, {"code", text(code)}});
  };
  options.onReceivedFile = [](const QString& id, const ReceivedFile& file) {
    logEvent("receivedFile", {{"transferId", text(id)}, {"file", file.toJson()}});
  };
  options.onResumeToken = [](const QString& id, const QString& token) {
    logEvent("resumeToken", {{"transferId", text(id)}, {"token", text(token)}});
  };
  // A missing message becomes null in the JSON line.
  options.onFinished = [](const QString& id, TransferState state, const std::optional<QString>& message) {
    logEvent("finished", {{"transferId", text(id)},
                          {"state", json_fields::enumValue(state)},
                          {"message", json_fields::textOrNull(message)}});
  };
  return options;
}

QString builtAssetsPath() {
  // Resolved against the executable's own folder, one level up, so it does not depend on the
  // working directory.
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../data/assets"));
}

// Returns an empty string when the session throws AppError, so the log lines that use it are still
// written.
QString transferIdOf(const IncomingTransferSession& session) {
  try {
    return session.transferId();
  } catch (const AppError&) {
    return QString();
  }
}

void logIncomingOffer(const IncomingTransferSession& session) {
  const IncomingOfferDetails& details = session.details();
  Json entries = Json::array();
  for (const IncomingEntryPreview& entry : details.entries) {
    entries.push_back({{"name", text(entry.name)},
                       {"path", text(entry.path)},
                       {"size", entry.size},
                       {"kind", json_fields::enumValue(entry.kind)}});
  }
  logEvent("incomingOffer", {{"transferId", text(transferIdOf(session))},
                             {"senderId", text(details.senderId)},
                             {"senderName", text(details.senderName)},
                             {"verificationCode", text(details.verificationCode)},
                             {"files", json_fields::textList(details.files)},
                             {"totalBytes", details.totalBytes},
                             {"purpose", json_fields::enumValue(details.purpose)},
                             {"isResume", details.isResume},
                             {"containsText", details.containsText},
                             {"entries", entries}});
}

}  // namespace peer
