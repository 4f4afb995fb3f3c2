/*
 * Implements the untyped side of the keyed list model: role names for the screens, and whole-list
 * reads of keys and records through the subclass's data.
 */
#include "controllers/record_list_model.h"

QHash<int, QByteArray> KeyedListModel::roleNames() const { return {{keyRole, "key"}, {recordRole, "record"}}; }

QStringList KeyedListModel::keys() const {
  QStringList keys;
  for (int row = 0; row < rowCount(); ++row) {
    keys.append(data(index(row), keyRole).toString());
  }
  return keys;
}

QVariantList KeyedListModel::records() const {
  QVariantList records;
  for (int row = 0; row < rowCount(); ++row) {
    records.append(data(index(row), recordRole));
  }
  return records;
}
