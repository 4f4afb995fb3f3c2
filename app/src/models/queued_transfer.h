// One persisted outgoing transfer to one recipient.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "models/enums.h"
#include "models/json_fwd.h"
#include "models/nearby_peer.h"
#include "models/share_file.h"
#include "models/timestamp.h"

// The values QueuedTransfer::copyWith replaces; none keeps the old value, so a
// resume token can be replaced but not removed this way.
struct QueuedTransferChanges {
  std::optional<QueuedTransferStatus> status;
  std::optional<QString> resumeToken;
};

struct QueuedTransfer {
  QString id;
  QString peerId;
  QString peerName;
  QString peerAddress;
  qint64 peerPort = 0;
  QByteArray peerPublicKey;
  QString peerPlatform;
  qint64 peerProtocolVersion = 3;
  QStringList peerCapabilities;  // a set: each text once
  QList<ShareFile> entries;
  Timestamp createdAt;
  TransferPurpose purpose = TransferPurpose::standard;
  QueuedTransferStatus status = QueuedTransferStatus::pending;
  std::optional<QString> resumeToken;

  QueuedTransfer copyWith(const QueuedTransferChanges& changes) const;

  // The live peer when there is one, else a peer rebuilt from the stored
  // fields (seen now). Fails when the stored address is not a numeric IP address.
  NearbyPeer peer(const std::optional<NearbyPeer>& live) const;

  static QueuedTransfer fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const QueuedTransfer&) const = default;
};
