/*
 * Flattens the transfer history into one row per received file, each paired with its transfer
 * record, and syncs those rows into a keyed model whenever the controller changes.
 */
#include "screens/files/received_items.h"

#include "controllers/kestrovane_controller.h"

namespace files_screen {

QList<ReceivedItemRow> listedItems(const QList<TransferRecord>& history) {
  QList<ReceivedItemRow> items;
  for (const TransferRecord& record : history) {
    if (record.direction != TransferDirection::received) {
      continue;
    }
    // Rows keep the history's order; a received record with no files adds no row.
    for (const ReceivedFile& file : record.receivedFiles) {
      items.append({file, record});
    }
  }
  return items;
}

}  // namespace files_screen

ReceivedItems::ReceivedItems(QObject* parent)
    : ControllerView(parent),
      // A location is one item, but two records may name the same file.
      _rows(new RecordListModel<ReceivedItemRow>(
          [](const ReceivedItemRow& row) { return row.transfer.id + QLatin1Char('\n') + row.file.location; }, this)) {}

// With no controller the model is synced to an empty list, which clears every row.
void ReceivedItems::refresh() {
  KestrovaneController* source = controller();
  _rows->sync(source ? files_screen::listedItems(source->history()) : QList<ReceivedItemRow>());
}
