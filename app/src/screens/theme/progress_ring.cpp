/*
 * Draws the progress arc for ProgressRing items and for any other caller of
 * progress_ring::paintArc. Each setter stores its value through repaintOnChange and emits changed
 * when that returns true. paint centres the largest square in the item and passes it to paintArc.
 */
#include "screens/theme/progress_ring.h"

#include <QPainter>

#include "screens/theme/repaint_on_change.h"

namespace progress_ring {

void paintArc(QPainter& painter, const QRectF& box, qreal value, qreal strokeWidth, const QColor& color) {
  // The value is clamped to 0..1, and nothing is drawn at zero or with a fully transparent colour.
  const qreal turn = qBound<qreal>(0, value, 1);
  if (turn <= 0 || color.alpha() == 0) return;
  // The box is inset by half the stroke so the line stays inside it: a 40 wide box with a 4 wide
  // stroke gives a 36 wide ring starting at 2. A negative span runs clockwise, so 0.25 gives
  // -1440, a quarter turn.
  const qreal inset = strokeWidth / 2;
  const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, strokeWidth, Qt::SolidLine, Qt::RoundCap));
  painter.setBrush(Qt::NoBrush);
  // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
  painter.drawArc(ring, 90 * 16, -qRound(turn * 360 * 16));
}

}  // namespace progress_ring

ProgressRing::ProgressRing(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void ProgressRing::setValue(qreal value) {
  if (repaintOnChange(*this, _value, value)) emit changed();
}

void ProgressRing::setStrokeWidth(qreal value) {
  if (repaintOnChange(*this, _strokeWidth, value)) emit changed();
}

void ProgressRing::setColor(const QColor& value) {
  if (repaintOnChange(*this, _color, value)) emit changed();
}

void ProgressRing::paint(QPainter* painter) {
  // An item 100 by 60 gives a 60 square at (20, 0).
  const qreal side = qMin(width(), height());
  const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
  progress_ring::paintArc(*painter, box, _value, _strokeWidth, _color);
}
