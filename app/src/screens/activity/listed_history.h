// The Activity section's lists as the controller's state gives them: the
// history records it lists under the chosen filter (those that are neither
// running nor a sent-successfully card), with their queue status, and the
// count beside the heading.
#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "controllers/record_list_model.h"
#include "models/transfer_record.h"
#include "screens/common/controller_view.h"

namespace history_screen {

enum class HistoryFilter { all, sent, received, failed };

// "all", "sent", "received" or "failed"; none for anything else.
std::optional<HistoryFilter> filterFromName(const QString& name);
bool matchesFilter(const TransferRecord& record, HistoryFilter filter);
// The records of `history` in its order that are not among `active` or
// `completedOutgoing` and that match the filter.
QList<TransferRecord> listedHistory(const QList<TransferRecord>& history, const QList<TransferRecord>& active,
                                    const QList<TransferRecord>& completedOutgoing, HistoryFilter filter);
// "N today" for the records started on today's local date, else "N total".
QString countText(const QList<TransferRecord>& history, const QDateTime& now);

}  // namespace history_screen

// One listed record and its queue entry's status ("" without one).
struct ListedHistoryRow {
  Q_GADGET
  Q_PROPERTY(TransferRecord transfer MEMBER transfer)
  Q_PROPERTY(QString queuedStatus MEMBER queuedStatus)

 public:
  TransferRecord transfer;
  QString queuedStatus;

  bool operator==(const ListedHistoryRow&) const = default;
};

class ListedHistory : public ControllerView {
  Q_OBJECT
  QML_ELEMENT
  // "all", "sent", "received" or "failed".
  Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY filterChanged)
  // Rows named "key" and "record" (a ListedHistoryRow).
  Q_PROPERTY(KeyedListModel* rows READ rows CONSTANT)
  Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)

 public:
  explicit ListedHistory(QObject* parent = nullptr);

  QString filter() const { return _filter; }
  void setFilter(const QString& filter);
  KeyedListModel* rows() const { return _rows; }
  int historyCount() const { return _historyCount; }
  QString countText() const { return _countText; }

 signals:
  void filterChanged();
  void changed();

 protected:
  void refresh() override;

 private:
  QString _filter = QStringLiteral("all");
  RecordListModel<ListedHistoryRow>* _rows;
  int _historyCount = 0;
  QString _countText;
};
