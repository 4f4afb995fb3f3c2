/*
 * Pure functions over copies of the history and the queue; the controller assigns their results to
 * its own state and saves them. clearHistory drops the failed queue entries and every record not
 * kept by an active id or a remaining entry, then asks queue_rules::filesToRelease which files of
 * the dropped entries the kept queue no longer uses. namesToLocate and withLocatedFiles are two
 * passes over the same records chosen by needsLocations: the first gathers file names for the
 * platform, the second fills each record from what the platform located under those names.
 * withPublishedItems merges received items by relative path.
 */
#include "controllers/history_rules.h"

#include "controllers/queue_rules.h"

namespace history_rules {

ClearedHistory clearHistory(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue,
                            const QSet<QString>& activeIds) {
  ClearedHistory cleared;
  QList<ShareFile> removedEntries;
  QSet<QString> keep = activeIds;
  for (const QueuedTransfer& entry : queue) {
    // A failed entry leaves the queue, and its record leaves the history unless an active transfer
    // keeps its id; every other entry keeps both.
    if (entry.status == QueuedTransferStatus::failed) {
      removedEntries += entry.entries;
    } else {
      cleared.queue.append(entry);
      keep.insert(entry.id);
    }
  }
  for (const TransferRecord& record : history) {
    if (keep.contains(record.id)) {
      cleared.history.append(record);
    }
  }
  cleared.filesToRelease = queue_rules::filesToRelease(removedEntries, cleared.queue);
  return cleared;
}

bool needsLocations(const TransferRecord& record) {
  return record.direction == TransferDirection::received && record.receivedFiles.isEmpty() &&
         !record.receivedItemsCleared;
}

QStringList namesToLocate(const QList<TransferRecord>& history) {
  QStringList names;
  QSet<QString> seen;
  for (const TransferRecord& record : history) {
    if (!needsLocations(record)) {
      continue;
    }
    for (const QString& name : record.files) {
      if (!seen.contains(name)) {
        seen.insert(name);
        names.append(name);
      }
    }
  }
  return names;
}

QList<TransferRecord> withLocatedFiles(const QList<TransferRecord>& history, const QList<ReceivedFile>& located,
                                       bool* changed) {
  QHash<QString, ReceivedFile> byName;
  for (const ReceivedFile& file : located) {
    // insert replaces, so among located files of the same name the last one wins; two located
    // "a.jpg" map to the second.
    byName.insert(file.name, file);
  }
  *changed = false;
  QList<TransferRecord> result = history;
  for (TransferRecord& record : result) {
    if (!needsLocations(record)) {
      continue;
    }
    QList<ReceivedFile> files;
    for (const QString& name : record.files) {
      const auto it = byName.constFind(name);
      if (it != byName.constEnd()) {
        files.append(*it);
      }
    }
    // A record with none of its names located stays unchanged and still needs locations next time.
    if (!files.isEmpty()) {
      record = record.copyWith({.receivedFiles = files});
      *changed = true;
    }
  }
  return result;
}

QList<ReceivedFile> withPublishedItems(const QList<ReceivedFile>& listed, const QList<ReceivedFile>& published) {
  QSet<QString> paths;
  for (const ReceivedFile& item : listed) {
    if (item.relativePath) {
      paths.insert(*item.relativePath);
    }
  }
  QList<ReceivedFile> merged = listed;
  for (const ReceivedFile& item : published) {
    // Published items without a relative path are skipped, and among published items that share a
    // path only the first joins; listed items are all kept.
    if (item.relativePath && !paths.contains(*item.relativePath)) {
      paths.insert(*item.relativePath);
      merged.append(item);
    }
  }
  return merged;
}

}  // namespace history_rules
