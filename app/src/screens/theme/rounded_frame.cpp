#include "screens/theme/rounded_frame.h"

#include <QPainter>
#include <QPainterPath>

#include "screens/theme/repaint_on_change.h"

RoundedFrame::RoundedFrame(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void RoundedFrame::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit changed();
}
void RoundedFrame::setBorderColor(const QColor& value) {
  if (repaintOnChange(*this, _borderColor, value)) emit changed();
}
void RoundedFrame::setBorderWidth(qreal value) {
  if (repaintOnChange(*this, _borderWidth, value)) emit changed();
}
void RoundedFrame::setOutsideColor(const QColor& value) {
  if (repaintOnChange(*this, _outsideColor, value)) emit changed();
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
