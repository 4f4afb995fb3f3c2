#include "screens/theme/icons/tabler_icon.h"

#include <QPainter>

#include "screens/theme/icons/tabler_icon_data.h"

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
  emit iconChanged();
}

void TablerIcon::setSize(qreal size) {
  if (qFuzzyCompare(size, _size)) return;
  _size = size;
  setImplicitSize(size, size);
  emit sizeChanged();
}

void TablerIcon::setColor(const QColor& color) {
  if (color == _color) return;
  _color = color;
  update();
  emit colorChanged();
}

void TablerIcon::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->scale(width() / tabler_icons::viewBox, height() / tabler_icons::viewBox);
  QPen pen(_color, tabler_icons::strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter->setPen(pen);
  painter->setBrush(Qt::NoBrush);
  painter->drawPath(tabler_icons::path(tabler_icons::fromIndex(_icon)));
}
