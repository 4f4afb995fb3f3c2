#include "screens/theme/rounded_frame.h"

#include <QPainter>
#include <QPainterPath>

RoundedFrame::RoundedFrame(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedFrame::_changed() {
  update();
  emit changed();
}

void RoundedFrame::setRadius(qreal value) {
  if (value != _radius) { _radius = value; _changed(); }
}
void RoundedFrame::setBorderColor(const QColor& value) {
  if (value != _borderColor) { _borderColor = value; _changed(); }
}
void RoundedFrame::setBorderWidth(qreal value) {
  if (value != _borderWidth) { _borderWidth = value; _changed(); }
}
void RoundedFrame::setOutsideColor(const QColor& value) {
  if (value != _outsideColor) { _outsideColor = value; _changed(); }
}

void RoundedFrame::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF box = boundingRect();
  QPainterPath shape;
  shape.addRoundedRect(box, _radius, _radius);
  if (_outsideColor.alpha() > 0) {
    QPainterPath outside;
    outside.addRect(box);
    painter->fillPath(outside.subtracted(shape), _outsideColor);
  }
  if (_borderColor.alpha() > 0 && _borderWidth > 0) {
    const qreal inset = _borderWidth / 2;
    const QRectF line = box.adjusted(inset, inset, -inset, -inset);
    const qreal radius = qMax<qreal>(0, _radius - inset);
    painter->setPen(QPen(_borderColor, _borderWidth));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(line, radius, radius);
  }
}
