/*
 * Paints a box's rounded edge as a scene-graph tree that is rebuilt on every update. Each setter
 * goes through repaintOnChange, which stores a changed value and schedules a repaint; a size
 * change schedules one too. updatePaintNode then lays a picture over each closed corner, drawn by
 * _cornerPicture from the whole rounded box so corners and edges meet, and adds the straight
 * border as rectangle nodes.
 */
#include "screens/theme/rounded_frame.h"

#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QtMath>

#include "screens/theme/repaint_on_change.h"

// Without this flag the item gets no updatePaintNode calls and paints nothing.
RoundedFrame::RoundedFrame(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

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
void RoundedFrame::setOpenTop(bool value) {
  if (repaintOnChange(*this, _openTop, value)) emit changed();
}
void RoundedFrame::setOpenBottom(bool value) {
  if (repaintOnChange(*this, _openBottom, value)) emit changed();
}

void RoundedFrame::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  // Only a new size repaints: the nodes are in item coordinates, so a move alone leaves them
  // right.
  if (next.size() != previous.size()) update();
}

QImage RoundedFrame::_cornerPicture(const QRectF& area) const {
  const qreal ratio = window()->effectiveDevicePixelRatio();
  // The picture is in device pixels: a 12 by 12 area at ratio 2 gives 24 by 24, rounded up so a
  // fractional area is never cut short.
  QImage picture(qCeil(area.width() * ratio), qCeil(area.height() * ratio), QImage::Format_ARGB32_Premultiplied);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(ratio, ratio);
  // After scaling and shifting, drawing in item coordinates lands in the picture, so the same
  // whole-box paths serve every corner.
  painter.translate(-area.topLeft());
  // The whole box, of which only this corner lands in the picture.
  const QRectF box = boundingRect();
  QPainterPath shape;
  shape.addRoundedRect(box, _radius, _radius);
  if (_outsideColor.alpha() > 0) {
    QPainterPath outside;
    outside.addRect(box);
    // The box less its rounded shape leaves just the wedges outside the curves.
    painter.fillPath(outside.subtracted(shape), _outsideColor);
  }
  if (_borderColor.alpha() > 0 && _borderWidth > 0) {
    const qreal inset = _borderWidth / 2;
    const QRectF line = box.adjusted(inset, inset, -inset, -inset);
    // A pen straddles its path, so the line moves in by half its width to stay inside the box, and
    // the radius shrinks by as much to stay concentric with the outer curve.
    const qreal radius = qMax<qreal>(0, _radius - inset);
    painter.setPen(QPen(_borderColor, _borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(line, radius, radius);
  }
  return picture;
}

QSGNode* RoundedFrame::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The tree is built anew each time; an empty item, or one without a window, paints nothing.
  delete old;
  const qreal w = width();
  const qreal h = height();
  if (w <= 0 || h <= 0 || !window()) return nullptr;
  auto* root = new QSGNode;

  const int closedEnds = int(!_openTop) + int(!_openBottom);
  // A corner's side is capped by the radius, half the width, and the height shared by the closed
  // ends: radius 12, width 200, height 16 with both ends closed gives min(12, 100, 8) = 8.
  const qreal side = closedEnds == 0 ? 0 : std::max<qreal>(0, std::min({_radius, w / 2, h / closedEnds}));
  const bool border = _borderColor.alpha() > 0 && _borderWidth > 0;
  if (side > 0 && (border || _outsideColor.alpha() > 0)) {
    QList<QPointF> corners;
    if (!_openTop) corners << QPointF(0, 0) << QPointF(w - side, 0);
    if (!_openBottom) corners << QPointF(0, h - side) << QPointF(w - side, h - side);
    for (const QPointF corner : corners) {
      // On whole pixels, so that a box of a fractional height keeps the
      // pixels a picture of the whole box would give it.
      const QRectF area(QPointF(std::floor(corner.x()), std::floor(corner.y())),
                        QPointF(std::ceil(corner.x() + side), std::ceil(corner.y() + side)));
      QSGImageNode* picture = window()->createImageNode();
      picture->setTexture(window()->createTextureFromImage(_cornerPicture(area)));
      picture->setOwnsTexture(true);
      picture->setRect(area);
      root->appendChildNode(picture);
    }
  }

  if (border) {
    // With side 12, width 200, height 100 and border 1, the top line is (12, 0, 176, 1) and the
    // sides run from y 12 to 88; an open end lets the sides reach the edge.
    const qreal line = std::min({_borderWidth, w, h});
    const qreal top = _openTop ? 0 : side;
    const qreal bottom = _openBottom ? h : h - side;
    QList<QRectF> lines;
    if (!_openTop) lines << QRectF(side, 0, w - 2 * side, line);
    if (!_openBottom) lines << QRectF(side, h - line, w - 2 * side, line);
    lines << QRectF(0, top, line, bottom - top) << QRectF(w - line, top, line, bottom - top);
    for (const QRectF& rect : lines) {
      // A width of exactly twice the side leaves a top or bottom line of zero width, which is
      // skipped.
      if (rect.isEmpty()) continue;
      QSGRectangleNode* edge = window()->createRectangleNode();
      edge->setRect(rect);
      edge->setColor(_borderColor);
      root->appendChildNode(edge);
    }
  }
  return root;
}
