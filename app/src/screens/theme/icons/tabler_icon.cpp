/*
 * Shows one icon of the set in QML as a painted item. It paints to its current width and height,
 * while `size` only sets the implicit size.
 */
#include "screens/theme/icons/tabler_icon.h"

#include "screens/theme/icons/tabler_icon_data.h"
#include "screens/theme/repaint_on_change.h"

TablerIcon::TablerIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(_size, _size);
}

void TablerIcon::setIcon(int icon) {
  if (icon == _icon) return;
  // Two values outside the set paint the same wifi drawing.
  const bool sameDrawing = tabler_icons::fromIndex(icon) == tabler_icons::fromIndex(_icon);
  _icon = icon;
  if (!sameDrawing) update();
  // Signals even when no repaint was needed, because the stored number did change.
  emit iconChanged();
}

void TablerIcon::setSize(qreal size) {
  if (qFuzzyCompare(size, _size)) return;
  _size = size;
  setImplicitSize(size, size);
  emit sizeChanged();
}

void TablerIcon::setColor(const QColor& color) {
  if (repaintOnChange(*this, _color, color)) emit colorChanged();
}

void TablerIcon::paint(QPainter* painter) {
  tabler_icons::paint(*painter, tabler_icons::fromIndex(_icon), QSizeF(width(), height()), _color);
}
