// The Files section's list: every item of the received records, newest
// transfer first, each with the record of the transfer that brought it.
#pragma once

#include <QList>
#include <QtQml/qqmlregistration.h>

#include "controllers/record_list_model.h"
#include "models/transfer_record.h"
#include "screens/common/controller_view.h"

// One listed item and the record of its transfer.
struct ReceivedItemRow {
  Q_GADGET
  Q_PROPERTY(ReceivedFile file MEMBER file)
  Q_PROPERTY(TransferRecord transfer MEMBER transfer)

 public:
  ReceivedFile file;
  TransferRecord transfer;

  bool operator==(const ReceivedItemRow&) const = default;
};

namespace files_screen {

// Items of sent records, and of received ones whose items were cleared,
// are none; a record still being received gives what has arrived.
QList<ReceivedItemRow> listedItems(const QList<TransferRecord>& history);

}  // namespace files_screen

class ReceivedItems : public ControllerView {
  Q_OBJECT
  QML_ELEMENT
  // Rows named "key" and "record" (a ReceivedItemRow).
  Q_PROPERTY(KeyedListModel* rows READ rows CONSTANT)

 public:
  explicit ReceivedItems(QObject* parent = nullptr);

  KeyedListModel* rows() const { return _rows; }

 protected:
  void refresh() override;

 private:
  RecordListModel<ReceivedItemRow>* _rows;
};
