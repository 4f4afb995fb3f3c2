/*
 * Filters the transfer history for the Activity list and keeps a row model for QML in step with
 * the controller. The history_screen functions depend only on their arguments: they map filter
 * names, test records, leave out records already shown as active or completed outgoing, and build
 * the count text. ListedHistory calls them from refresh, which rebuilds every row with its queue
 * status, syncs the model keyed by transfer id, and updates both counts before emitting changed.
 */
#include "screens/activity/listed_history.h"

#include <QSet>

#include "controllers/kestrovane_controller.h"

namespace history_screen {

// Names match exactly and by case, so "All" gives no filter.
std::optional<HistoryFilter> filterFromName(const QString& name) {
  if (name == QLatin1String("all")) return HistoryFilter::all;
  if (name == QLatin1String("sent")) return HistoryFilter::sent;
  if (name == QLatin1String("received")) return HistoryFilter::received;
  if (name == QLatin1String("failed")) return HistoryFilter::failed;
  return std::nullopt;
}

bool matchesFilter(const TransferRecord& record, HistoryFilter filter) {
  switch (filter) {
    case HistoryFilter::all:
      return true;
    case HistoryFilter::sent:
      return record.direction == TransferDirection::sent;
    case HistoryFilter::received:
      return record.direction == TransferDirection::received;
    case HistoryFilter::failed:
      return record.state == TransferState::failed;
  }
  // Reached only for a value outside the enum's named cases.
  return false;
}

QList<TransferRecord> listedHistory(const QList<TransferRecord>& history, const QList<TransferRecord>& active,
                                    const QList<TransferRecord>& completedOutgoing, HistoryFilter filter) {
  // A set of ids lets each history record be checked in constant time instead of scanning both
  // lists.
  QSet<QString> shownElsewhere;
  for (const TransferRecord& record : active) shownElsewhere.insert(record.id);
  for (const TransferRecord& record : completedOutgoing) shownElsewhere.insert(record.id);
  QList<TransferRecord> listed;
  for (const TransferRecord& record : history) {
    if (!shownElsewhere.contains(record.id) && matchesFilter(record, filter)) {
      listed.append(record);
    }
  }
  return listed;
}

// Both dates are taken in local time, so the count follows the local calendar day. For example, 3
// of 10 records started today gives "3 today", and none started today gives "10 total".
QString countText(const QList<TransferRecord>& history, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  qsizetype started = 0;
  for (const TransferRecord& record : history) {
    started += record.startedAt.toDateTime().toLocalTime().date() == today ? 1 : 0;
  }
  return started >= 1 ? QString::number(started) + QStringLiteral(" today")
                      : QString::number(history.size()) + QStringLiteral(" total");
}

}  // namespace history_screen

// Rows are keyed by transfer id, so a sync can match old and new rows by that id.
ListedHistory::ListedHistory(QObject* parent)
    : ControllerView(parent),
      _rows(new RecordListModel<ListedHistoryRow>([](const ListedHistoryRow& row) { return row.transfer.id; }, this)) {}

void ListedHistory::setFilter(const QString& filter) {
  // An unknown name is ignored and the current filter stays. This keeps _filter valid, which lets
  // refresh dereference filterFromName without a check.
  if (filter == _filter || !history_screen::filterFromName(filter)) {
    return;
  }
  _filter = filter;
  emit filterChanged();
  refresh();
}

void ListedHistory::refresh() {
  KestrovaneController* source = controller();
  // Without a controller the rows are emptied, but the counts keep their last values and changed
  // is not emitted.
  if (!source) {
    _rows->sync({});
    return;
  }
  QList<ListedHistoryRow> rows;
  const QList<TransferRecord> listed =
      history_screen::listedHistory(source->history(), source->activeTransfers(), source->completedOutgoingTransfers(),
                                    *history_screen::filterFromName(_filter));
  for (const TransferRecord& record : listed) {
    const std::optional<QueuedTransferStatus> status = source->queuedStatus(record.id);
    // An empty string marks a record that has no queue entry.
    rows.append({record, status ? enumName(*status) : QString()});
  }
  _rows->sync(rows);
  // historyCount counts the whole history, not just the listed rows.
  _historyCount = static_cast<int>(source->history().size());
  _countText = history_screen::countText(source->history(), source->currentTime());
  emit changed();
}
