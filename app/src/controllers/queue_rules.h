// Which queued transfer the queue pump starts next, and which picked files a
// transfer that left the queue no longer needs.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "models/nearby_peer.h"
#include "models/queued_transfer.h"
#include "models/share_file.h"

namespace queue_rules {

inline constexpr qsizetype maximumRunningTransfers = 3;

// A pending transfer of `entries` to `peer`, with the peer's address and
// what it announced stored for a later start.
QueuedTransfer queuedTransferTo(const NearbyPeer& peer, const QString& id, const QList<ShareFile>& entries,
                                const Timestamp& createdAt);

struct RunnableTransfer {
  std::optional<NearbyPeer> livePeer;  // none: sent to the stored address
  qsizetype index = 0;                 // of the entry in the queue
};

// The first pending entry whose peer runs nothing now and that can reach its
// peer: the discovered one, or the stored address when nothing at all is
// discovered and the entry is not in `awaitingDiscovery`. An entry whose peer
// is not among the discovered ones waits.
std::optional<RunnableTransfer> nextRunnable(const QList<QueuedTransfer>& queue, const QList<NearbyPeer>& peers,
                                             const QSet<QString>& busyPeerIds,
                                             const QSet<QString>& awaitingDiscovery);

// The entries of `removed` whose path is not empty and used by no entry of
// `remaining`, each path once (its first entry).
QList<ShareFile> filesToRelease(const QList<ShareFile>& removed, const QList<QueuedTransfer>& remaining);

}  // namespace queue_rules
