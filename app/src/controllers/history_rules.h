// Clearing the history, giving earlier received records back the locations
// of their files, and the items a resumed receive had published already.
#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "models/queued_transfer.h"
#include "models/received_file.h"
#include "models/transfer_record.h"

namespace history_rules {

struct ClearedHistory {
  QList<TransferRecord> history;
  QList<QueuedTransfer> queue;
  QList<ShareFile> filesToRelease;  // of the failed entries that left the queue
};

// Failed queue entries go; every record goes but those of the remaining
// entries and of the active transfers.
ClearedHistory clearHistory(const QList<TransferRecord>& history, const QList<QueuedTransfer>& queue,
                            const QSet<QString>& activeIds);

// Received records that list no items and were not cleared by the user.
bool needsLocations(const TransferRecord& record);
// The file names those records ask for, each once, in order.
QStringList namesToLocate(const QList<TransferRecord>& history);
// The records of `needsLocations` given the located files of their names, in
// the order of the names (a later file of the same name wins); `changed` tells
// whether any record got files.
QList<TransferRecord> withLocatedFiles(const QList<TransferRecord>& history, const QList<ReceivedFile>& located,
                                       bool* changed);

// `listed` followed by the items of `published` whose relative path none of
// `listed` has, in their order: what a resumed receive's store holds as
// published joins its record once.
QList<ReceivedFile> withPublishedItems(const QList<ReceivedFile>& listed, const QList<ReceivedFile>& published);

}  // namespace history_rules
