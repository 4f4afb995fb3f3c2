// One peer: the host's own channel dispatcher without a desktop (its desktop
// services touch nothing outside the peer), the platform bridge on the
// application end of the channel, this device's identity, and the
// transfer-service options whose callbacks report every call as a line (see
// peer_log.h).
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include "services/platform_service.h"
#include "services/transfer/transfer_service.h"
#include "tests/support/await.h"
#include "tests/support/host_end.h"

namespace peer {

// Runs a task to its end on the event loop and passes its failure on; a
// bare nested loop would swallow the failure and never return.
template <class T>
T finish(QCoro::Task<T> task) {
  return test_support::await(std::move(task), std::nullopt);
}

class Peer {
 public:
  // The folder must already be in use (usePeerFolder) and the application
  // object must exist.
  Peer(QString folder, QString deviceName);

  // Reads the identity and the support folder from the host and names the
  // receive folder, as the application does when it starts; false (after an
  // "error" line) when the host refuses.
  QCoro::Task<bool> prepare();

  PlatformService& platform() { return _platform; }
  // The host's dispatcher and both ends of its channel.
  test_support::HostEnd& host() { return _host; }
  const QString& folder() const { return _folder; }
  const QString& deviceName() const { return _deviceName; }
  const QByteArray& publicKey() const { return _publicKey; }
  QString receiveFolder() const;

  // Options for a TransferService of this peer; every callback but
  // onIncomingOffer is reported. The caller sets onIncomingOffer.
  TransferServiceOptions serviceOptions();

 private:
  QString _folder;
  QString _deviceName;
  QString _deviceId;
  test_support::HostEnd _host;
  PlatformService _platform;
  QByteArray _publicKey;
  QString _resumeRoot;
};

// The application's assets of this build (the logo among them).
QString builtAssetsPath();

// The offer's transfer id; empty when it has none.
QString transferIdOf(const IncomingTransferSession& session);
// The offer's details as one "incomingOffer" line.
void logIncomingOffer(const IncomingTransferSession& session);

}  // namespace peer
