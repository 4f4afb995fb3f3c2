/*
 * Pure functions over queue entries: building an entry from a discovered peer, choosing the entry
 * the pump may start next, and finding picked files that no remaining entry references. None of
 * them hold state; the caller passes the queue, the discovered peers and the busy and awaiting
 * sets, and receives an index into that same queue.
 */
#include "controllers/queue_rules.h"

namespace queue_rules {

QueuedTransfer queuedTransferTo(const NearbyPeer& peer, const QString& id, const QList<ShareFile>& entries,
                                const Timestamp& createdAt) {
  QueuedTransfer queued;
  queued.id = id;
  queued.peerId = peer.id;
  queued.peerName = peer.name;
  queued.peerAddress = peer.address.toString();
  queued.peerPort = peer.port;
  queued.peerPublicKey = peer.publicKey;
  queued.peerPlatform = peer.platform;
  queued.peerProtocolVersion = peer.transferVersion;
  queued.peerCapabilities = peer.capabilities;
  queued.entries = entries;
  queued.createdAt = createdAt;
  return queued;
}

std::optional<RunnableTransfer> nextRunnable(const QList<QueuedTransfer>& queue, const QList<NearbyPeer>& peers,
                                             const QSet<QString>& busyPeerIds,
                                             const QSet<QString>& awaitingDiscovery) {
  // Scanned in queue order, so the earliest appended entry wins; entries that are not pending, or
  // whose peer is busy, are skipped.
  for (qsizetype i = 0; i < queue.size(); ++i) {
    const QueuedTransfer& entry = queue[i];
    if (entry.status != QueuedTransferStatus::pending || busyPeerIds.contains(entry.peerId)) {
      continue;
    }
    for (const NearbyPeer& peer : peers) {
      if (peer.id == entry.peerId) {
        return RunnableTransfer{peer, i};
      }
    }
    // With peers [p2], an entry for p1 waits; with no peers at all it runs on its stored address
    // unless its id is in awaitingDiscovery.
    if (peers.isEmpty() && !awaitingDiscovery.contains(entry.id)) {
      return RunnableTransfer{std::nullopt, i};
    }
  }
  return std::nullopt;
}

QList<ShareFile> filesToRelease(const QList<ShareFile>& removed, const QList<QueuedTransfer>& remaining) {
  QSet<QString> inUse;
  for (const QueuedTransfer& entry : remaining) {
    for (const ShareFile& file : entry.entries) {
      // Entries without a path, such as texts, are never released.
      if (!file.path.isEmpty()) {
        inUse.insert(file.path);
      }
    }
  }
  QList<ShareFile> release;
  for (const ShareFile& file : removed) {
    if (!file.path.isEmpty() && !inUse.contains(file.path)) {
      // Inserting here makes a path repeated in `removed` released only once.
      inUse.insert(file.path);  // once
      release.append(file);
    }
  }
  return release;
}

}  // namespace queue_rules
