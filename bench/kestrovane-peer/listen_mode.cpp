// listen: a receiving peer that accepts every offer once the receive folder
// is ready, as the application does for an offer the user accepts.
#include <nlohmann/json.hpp>

#include "models/json_fields.h"
#include "modes.h"
#include "peer.h"
#include "peer_log.h"
#include "shared/errors.h"

namespace peer {

namespace {

// Accepts only when the receive location is ready: an AppError while preparing it leaves `ready`
// false, as does a false result, and the session is then declined. Either way one line with the
// transfer id is logged.
QCoro::Task<void> acceptWhenReady(PlatformService& platform, std::shared_ptr<IncomingTransferSession> session) {
  bool ready = false;
  try {
    ready = co_await platform.prepareReceiveLocation();
  } catch (const AppError&) {
  }
  const Json id = {{"transferId", json_fields::text(transferIdOf(*session))}};
  // A false from accept() also falls through to the decline.
  if (ready && session->accept()) {
    logEvent("accepted", id);
  } else {
    session->decline();
    logEvent("declined", id);
  }
}

}  // namespace

int runListen(Peer& peer, const QStringList& arguments) {
  if (!arguments.isEmpty()) {
    return kUsageError;
  }
  TransferServiceOptions options = peer.serviceOptions();
  options.onIncomingOffer = [&peer](std::shared_ptr<IncomingTransferSession> session) {
    logIncomingOffer(*session);
    // Started and not awaited; the coroutine holds the session, moved into it, while it waits on
    // the platform.
    acceptWhenReady(peer.platform(), std::move(session));
  };
  TransferService service(std::move(options));
  try {
    finish(service.start());
  } catch (const AppError& error) {
    logEvent("error", {{"message", json_fields::text(error.message())}});
    return 1;
  }
  // The bench harness reads receiveFolder from this line to find where the files arrived.
  logEvent("listening", {{"port", service.port()},
                         {"publicKey", json_fields::text(QString::fromLatin1(peer.publicKey().toBase64()))},
                         {"receiveFolder", json_fields::text(peer.receiveFolder())}});
  runUntilTerminated();
  finish(service.dispose());
  return 0;
}

}  // namespace peer
