// send: one transfer to a listening peer, reported line by line; the exit
// code is 0 only when the transfer completed.
#include <QUuid>
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "modes.h"
#include "peer.h"
#include "peer_arguments.h"
#include "peer_log.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"

namespace peer {

namespace {

struct SendRequest {
  QHostAddress address;
  quint16 port = 0;
  qint64 version = 0;
  QString transferId;
  std::optional<QString> resumeToken;
  QList<ShareFile> entries;
};

// Arguments are read left to right. An option missing its value falls through to the "--" check
// and fails the parse, so "--to" as the last argument gives none. Any other argument is a path
// whose entries are appended in argument order.
std::optional<SendRequest> parse(const QStringList& arguments) {
  SendRequest request;
  // Each run gets a fresh id unless "--transfer-id" replaces it.
  request.transferId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool haveTarget = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == u"--to" && hasValue) {
      const std::optional<PeerAddress> target = parsePeerAddress(arguments[++i]);
      if (!target) return std::nullopt;
      request.address = target->address;
      request.port = target->port;
      haveTarget = true;
    } else if (argument == u"--version" && hasValue) {
      bool ok = false;
      request.version = arguments[++i].toLongLong(&ok);
      if (!ok) return std::nullopt;
    } else if (argument == u"--transfer-id" && hasValue) {
      request.transferId = arguments[++i];
    } else if (argument == u"--resume-token" && hasValue) {
      request.resumeToken = arguments[++i];
    } else if (argument == u"--text" && hasValue) {
      request.entries.append(ShareFile::fromText(arguments[++i]));
    } else if (argument.startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      addPath(argument, request.entries);
    }
  }
  // "--version 0" parses but is refused here, just like a missing version or target.
  if (!haveTarget || request.version == 0) return std::nullopt;
  return request;
}

}  // namespace

int runSend(Peer& peer, const QStringList& arguments) {
  const auto request = parse(arguments);
  if (!request) {
    return kUsageError;
  }
  // The target comes from the arguments alone, not from discovery, and carries this build's
  // capabilities.
  NearbyPeer target;
  target.id = QStringLiteral("peer");
  target.name = QStringLiteral("peer");
  target.address = request->address;
  target.port = request->port;
  target.platform = QStringLiteral("linux");
  target.transferVersion = request->version;
  target.capabilities = transfer_protocol::capabilities();

  TransferServiceOptions options = peer.serviceOptions();
  std::optional<TransferState> finished;
  // Wraps the peer's reporting callback, which is captured by copy because options is moved into
  // the service, so the "finished" line is still written and the final state is kept for the exit
  // code.
  options.onFinished = [&finished, report = options.onFinished](
                           const QString& id, TransferState state, const std::optional<QString>& message) {
    report(id, state, message);
    finished = state;
  };
  // Nobody sends to a peer that does not listen; an offer would be refused.
  options.onIncomingOffer = [](std::shared_ptr<IncomingTransferSession> session) { session->decline(); };
  TransferService service(std::move(options));
  int status = 0;
  try {
    finish(service.sendFiles(request->entries, target, TransferPurpose::standard,
             request->resumeToken, request->transferId));
    // If onFinished never ran, finished stays empty and the result is 1, the same as a failed or
    // declined transfer; an AppError gives 2 and bad arguments give kUsageError.
    status = finished == TransferState::complete ? 0 : 1;
  } catch (const AppError& error) {
    logEvent("error", {{"message", json_fields::text(error.message())}});
    status = 2;
  }
  // Disposal is awaited after a completed send and after an AppError alike.
  finish(service.dispose());
  return status;
}

}  // namespace peer
