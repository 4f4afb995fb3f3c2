// The setter of a painted item's property: a new value is stored and the item
// painted again; the caller then emits its notification.
#pragma once

#include <QQuickItem>

template <typename T>
bool repaintOnChange(QQuickItem& item, T& field, const T& value) {
  if (field == value) return false;
  field = value;
  item.update();
  return true;
}
