// web: the browser receiver on the peer's folder, publishing uploads through
// the host into the peer's receive folder, so the upload page can be tried by
// hand or by a test. Prints the page address and the code, then one line per
// upload.
#include <nlohmann/json.hpp>

#include <QFile>

#include "models/json_fields.h"
#include "modes.h"
#include "peer.h"
#include "peer_log.h"
#include "services/web_receiver/web_receive_service.h"
#include "shared/errors.h"

namespace peer {

int runWeb(Peer& peer, const QStringList& arguments) {
  QString logoPath = builtAssetsPath() + QStringLiteral("/images/kestrovane_logo.png");
  if (arguments.size() == 2 && arguments[0] == QStringLiteral("--logo")) {
    logoPath = arguments[1];
  } else if (!arguments.isEmpty()) {
    return kUsageError;
  }
  QFile logo(logoPath);
  if (!logo.open(QIODevice::ReadOnly)) {
    logEvent("error", {{"message", json_fields::text(QStringLiteral("The logo cannot be read: ") + logoPath)}});
    return 1;
  }

  QString support;
  try {
    support = finish(peer.platform().appSupportPath());
  } catch (const AppError& error) {
    logEvent("error", {{"message", json_fields::text(error.message())}});
    return 1;
  }
  const auto onUpload = [](const QList<ReceivedFile>& files) {
    Json list = Json::array();
    for (const ReceivedFile& file : files) list.push_back(file.toJson());
    logEvent("uploaded", {{"files", list}});
  };
  WebReceiveService service(peer.deviceName(), logo.readAll(), onUpload, peer.platform(),
                            support + QStringLiteral("/web-receiver"));
  try {
    finish(service.prepareAddress());
    const WebReceiverSession session = finish(service.start());
    logEvent("serving", {{"url", json_fields::text(session.url)},
                         {"code", json_fields::text(session.code)},
                         {"receiveFolder", json_fields::text(peer.receiveFolder())}});
  } catch (const AppError& error) {
    logEvent("error", {{"message", json_fields::text(error.message())}});
    return 1;
  }
  runUntilTerminated();
  finish(service.stop());
  return 0;
}

}  // namespace peer
