#include "screens/theme/box_shadow.h"

#include <cmath>

#include <QPainter>

#include "screens/theme/repaint_on_change.h"

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void BoxShadow::setColor(const QColor& value) {
  if (repaintOnChange(*this, _color, value)) emit changed();
}
void BoxShadow::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit changed();
}
void BoxShadow::setBlur(qreal value) {
  if (repaintOnChange(*this, _blur, value)) emit changed();
}

void BoxShadow::paint(QPainter* painter) {
  const QRectF box(_blur, _blur, width() - 2 * _blur, height() - 2 * _blur);
  if (box.isEmpty() || _color.alpha() == 0) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  // Layers from wide to narrow whose alphas compose to the colour's: the
  // edge fades over the blur as a blurred edge would.
  const int layers = std::max(4, static_cast<int>(std::ceil(_blur * 1.5)));
  const qreal alpha = 1 - std::pow(1 - _color.alphaF(), 1.0 / layers);
  QColor layer = _color;
  layer.setAlphaF(static_cast<float>(alpha));
  painter->setBrush(layer);
  for (int i = 0; i < layers; ++i) {
    const qreal grow = _blur * (0.75 - 1.5 * (i + 0.5) / layers);
    const QRectF shape = box.adjusted(-grow, -grow, grow, grow);
    const qreal radius = std::max<qreal>(0, _radius + grow);
    painter->drawRoundedRect(shape, radius, radius);
  }
}
