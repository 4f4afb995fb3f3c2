#include "screens/selection/rounded_box.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

RoundedBox::RoundedBox(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedBox::_changed() {
  update();
  emit changed();
}

void RoundedBox::setColor(const QColor& value) {
  if (value != _color) { _color = value; _changed(); }
}
void RoundedBox::setRadius(qreal value) {
  if (value != _radius) { _radius = value; _changed(); }
}
void RoundedBox::setRoundTop(bool value) {
  if (value != _roundTop) { _roundTop = value; _changed(); }
}
void RoundedBox::setRoundBottom(bool value) {
  if (value != _roundBottom) { _roundBottom = value; _changed(); }
}

void RoundedBox::paint(QPainter* painter) {
  const QRectF box = boundingRect();
  const qreal limit = std::min(box.width() / 2, _roundTop && _roundBottom ? box.height() / 2 : box.height());
  const qreal r = std::max<qreal>(0, std::min(_radius, limit));
  const qreal top = _roundTop ? r : 0;
  const qreal bottom = _roundBottom ? r : 0;
  QPainterPath shape;
  shape.moveTo(box.left() + top, box.top());
  shape.lineTo(box.right() - top, box.top());
  shape.arcTo(QRectF(box.right() - 2 * top, box.top(), 2 * top, 2 * top), 90, -90);
  shape.lineTo(box.right(), box.bottom() - bottom);
  shape.arcTo(QRectF(box.right() - 2 * bottom, box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
  shape.lineTo(box.left() + bottom, box.bottom());
  shape.arcTo(QRectF(box.left(), box.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
  shape.lineTo(box.left(), box.top() + top);
  shape.arcTo(QRectF(box.left(), box.top(), 2 * top, 2 * top), 180, -90);
  shape.closeSubpath();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(shape, _color);
}
