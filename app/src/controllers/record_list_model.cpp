#include "controllers/record_list_model.h"

QHash<int, QByteArray> KeyedListModel::roleNames() const { return {{keyRole, "key"}, {recordRole, "record"}}; }
