// The transfer service: listens for incoming transfers on a TCP port and sends
// one transfer to a peer, reporting everything through callbacks.
//
// A listening service is constructed, started and disposed; an outgoing one is
// constructed, used for one sendFiles and disposed. Destroying a service while
// sessions still run lets them end quietly: no callback is called afterwards.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/enums.h"
#include "models/nearby_peer.h"
#include "models/received_file.h"
#include "models/share_file.h"
#include "services/transfer/incoming_transfer_session.h"
#include "services/transfer/transfer_protocol.h"
#include "shared/errors.h"
#include "shared/volume_space.h"

class PlatformService;

// A file chosen for sending is gone: sendFiles fails with it before anything
// is sent, and a transfer it breaks off ends with its message.
class UnavailableFileError : public FileSystemError {
 public:
  explicit UnavailableFileError(QString path)
      : FileSystemError(QStringLiteral("The selected file is unavailable."), std::move(path)) {}
};

// How a received transfer that broke off ends when its sender does not come
// back to resume it in time.
inline const QString kAwaitedResumeMessage =
    QStringLiteral("The connection was lost. Open Kestrovane on the sender to resume.");

namespace transfer_detail {
class TransferCore;
}

struct TransferServiceOptions {
  // Key derivation, encryption and publishing; must outlive the service's use
  // of it (a service whose platform is gone stops its sessions).
  PlatformService* platform = nullptr;
  QString deviceId;    // sent as "senderId"
  QString deviceName;  // sent as "senderName"
  QByteArray publicKey;  // this device's 65-byte public point
  std::function<void(std::shared_ptr<IncomingTransferSession> session)> onIncomingOffer;
  std::function<void(const QString& transferId, qint64 transferredBytes)> onProgress;
  std::function<void(const QString& transferId, const QString& code)> onVerificationCode;
  std::function<void(const QString& transferId, const ReceivedFile& file)> onReceivedFile;
  // state: complete, cancelled, failed or waiting; message: a text for the user or none.
  std::function<void(const QString& transferId, TransferState state, const std::optional<QString>& message)>
      onFinished;
  std::function<void(const QString& transferId, const QString& token)> onResumeToken;
  QString resumeRootPath;  // the receiver's resume store
  // The receive folder as the user sees it, for the texts of a receive that
  // the disk refused.
  std::function<QString()> receiveFolderLabel = [] { return QStringLiteral("Downloads / Kestrovane"); };
  // The room on the file system of a folder (the resume store, the receive
  // folder), asked before an accepted offer's data comes; none passes.
  std::function<std::optional<VolumeSpace>(const QString& folder)> volumeSpace = volumeSpaceOf;
  transfer_protocol::TransferTimings timings;  // the protocol's own unless a test shortens them
};

class TransferService {
 public:
  explicit TransferService(TransferServiceOptions options);
  ~TransferService();
  TransferService(const TransferService&) = delete;
  TransferService& operator=(const TransferService&) = delete;

  // Listens on every IPv4 address at a port the system picks; each accepted
  // connection is handled as its own task. Fails when the port cannot be bound.
  QCoro::Task<void> start();
  // The bound port; a StateError before start() has finished.
  quint16 port() const;

  // Sends `entries` to `peer`; completes when the transfer has ended, which is
  // reported through the callbacks. Fails by itself only when the entries
  // cannot be sent at all (count, paths, missing files, purpose unsupported).
  QCoro::Task<void> sendFiles(QList<ShareFile> entries, NearbyPeer peer, TransferPurpose purpose,
                              std::optional<QString> resumeToken, QString transferId);

  // The sender name of this service's later offers.
  void setDeviceName(QString name);

  // Breaks off the active V4 transfer so it can be resumed later; false when
  // there is none (legacy sessions cannot be paused).
  QCoro::Task<bool> pauseActiveTransfer();
  // Cancels the active transfer in either direction, telling a V4 peer.
  QCoro::Task<void> cancelActiveTransfer();
  // The user here cancelled the received transfer `transferId`: its session,
  // when one runs, is cancelled as above, and nothing of it is kept for a
  // resume (its resume folder goes, and a broken one is waited for no more).
  QCoro::Task<void> cancelReceivedTransfer(QString transferId);
  // Cancels the active transfer, stops every resume-failure timer and closes
  // the listening socket.
  QCoro::Task<void> dispose();

 private:
  std::shared_ptr<transfer_detail::TransferCore> _core;
};
