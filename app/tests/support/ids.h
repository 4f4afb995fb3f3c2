// The ids of records or queue entries in their order, for comparing lists.
#pragma once

#include <QList>
#include <QStringList>

namespace test_support {

template <class T>
QStringList idsOf(const QList<T>& items) {
  QStringList ids;
  for (const T& item : items) ids.append(item.id);
  return ids;
}

}  // namespace test_support
