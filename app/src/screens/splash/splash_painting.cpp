/*
 * Paints the splash's two layers with QPainter: a radial backdrop filling the item, and a motion
 * layer built from an expanding ring, a progress arc, a dot at the arc's head and rays, all driven
 * by four properties. Each setter repaints and signals only when repaintOnChange reports a new
 * value, so the timeline can write every frame without causing needless repaints.
 */
#include "screens/splash/splash_painting.h"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QRadialGradient>

#include "screens/theme/progress_ring.h"
#include "screens/theme/repaint_on_change.h"

SplashBackdrop::SplashBackdrop(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void SplashBackdrop::setRimColor(const QColor& color) {
  if (repaintOnChange(*this, _rimColor, color)) emit rimColorChanged();
}

void SplashBackdrop::paint(QPainter* painter) {
  // For a 300 by 400 item the centre is (150, 180), twenty pixels above the middle, and the
  // gradient runs from white to the rim colour over 285 pixels.
  const QPointF centre(width() / 2, height() / 2 - height() / 20);
  QRadialGradient gradient(centre, 0.95 * std::min(width(), height()));
  gradient.setColorAt(0, Qt::white);
  gradient.setColorAt(1, _rimColor);
  painter->fillRect(boundingRect(), gradient);
}

SplashTransferMotion::SplashTransferMotion(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void SplashTransferMotion::setRingProgress(qreal value) {
  if (repaintOnChange(*this, _ringProgress, value)) emit changed();
}
void SplashTransferMotion::setPulse(qreal value) {
  if (repaintOnChange(*this, _pulse, value)) emit changed();
}
void SplashTransferMotion::setFade(qreal value) {
  if (repaintOnChange(*this, _fade, value)) emit changed();
}
void SplashTransferMotion::setColor(const QColor& value) {
  if (repaintOnChange(*this, _color, value)) emit changed();
}

void SplashTransferMotion::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QPointF centre(width() / 2, height() / 2);
  const qreal r = _ringProgress, p = _pulse, f = _fade;
  // Scales the colour's own alpha rather than replacing it, clamped to 0..1, so a translucent
  // `color` stays fainter in proportion.
  const auto withOpacity = [this](qreal opacity) {
    QColor c = _color;
    c.setAlphaF(static_cast<float>(std::clamp<qreal>(opacity, 0, 1) * _color.alphaF()));
    return c;
  };

  // Expanding ring.
  const qreal diameter = 156 + 164 * p;
  // At pulse 0.5 and fade 1 the ring is 238 across at opacity 0.1. At pulse 1 it reaches 320 and
  // vanishes.
  const QColor ringColor = withOpacity((1 - p) * 0.2 * f);
  if (ringColor.alpha() > 0) {
    const qreal strokeWidth = 2.2;
    painter->setPen(QPen(ringColor, strokeWidth));
    painter->setBrush(Qt::NoBrush);
    const qreal drawn = diameter - strokeWidth;  // the outline stays inside the diameter
    painter->drawEllipse(centre, drawn / 2, drawn / 2);
  }

  // Progress ring.
  const QRectF ringBox(centre.x() - 83, centre.y() - 83, 166, 166);
  progress_ring::paintArc(*painter, ringBox, r, 2.6, withOpacity(0.78 * f));

  // The dot on the ring's head.
  if (r > 0 && r < 1) {
    painter->save();
    painter->translate(centre);
    // Positive rotation turns clockwise on screen, so the dot starts at twelve o'clock and goes
    // round with progress. It is hidden at exactly 0 and 1.
    painter->rotate(r * 360);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(f));
    painter->drawEllipse(QPointF(0, -83), 4.2, 4.2);
    painter->restore();
  }

  // Rays hanging from the top edge of a 208 square, every 45 degrees.
  const qreal s = std::clamp(std::sin(std::numbers::pi * p), 0.0, 1.0);
  const QColor rayColor = withOpacity(s * 0.52 * f);
  const qreal length = s * 8;
  if (rayColor.alpha() > 0 && length > 0) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(rayColor);
    for (int k = 0; k < 8; ++k) {
      painter->save();
      painter->translate(centre);
      painter->rotate(k * 45);
      painter->drawRoundedRect(QRectF(-1, -104, 2, length), 1, 1);
      painter->restore();
    }
  }
}
