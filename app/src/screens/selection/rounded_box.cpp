/*
 * Paints a filled rectangle whose top pair and bottom pair of corners are each rounded or square,
 * as one antialiased path. Every setter repaints and emits the single `changed` signal only when
 * its value actually differs.
 */
#include "screens/selection/rounded_box.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "screens/theme/repaint_on_change.h"

RoundedBox::RoundedBox(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedBox::setColor(const QColor& value) {
  if (repaintOnChange(*this, _color, value)) emit changed();
}
void RoundedBox::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit changed();
}
void RoundedBox::setRoundTop(bool value) {
  if (repaintOnChange(*this, _roundTop, value)) emit changed();
}
void RoundedBox::setRoundBottom(bool value) {
  if (repaintOnChange(*this, _roundBottom, value)) emit changed();
}

void RoundedBox::paint(QPainter* painter) {
  const QRectF box = boundingRect();
  // Rounding both ends caps the radius at half the height; one end may use the full height. For a
  // 40×20 box with radius 15, both ends give r = 10, and only the top gives r = 15.
  const qreal limit = std::min(box.width() / 2, _roundTop && _roundBottom ? box.height() / 2 : box.height());
  // Negative radii are clamped to 0.
  const qreal r = std::max<qreal>(0, std::min(_radius, limit));
  const qreal top = _roundTop ? r : 0;
  const qreal bottom = _roundBottom ? r : 0;
  QPainterPath shape;
  // The path runs clockwise from just after the top-left corner, with one arc per corner, sized by
  // the radius of its end.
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
