#include "screens/theme/box_shadow.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>

#include "screens/theme/repaint_on_change.h"

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

void BoxShadow::setColor(const QColor& value) {
  if (repaintOnChange(*this, _color, value)) emit changed();
}
void BoxShadow::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit changed();
}
void BoxShadow::setBlur(qreal value) {
  if (repaintOnChange(*this, _blur, value)) emit changed();
}

void BoxShadow::geometryChange(const QRectF& next, const QRectF& previous) {
  QQuickItem::geometryChange(next, previous);
  if (next.size() != previous.size()) update();
}

void BoxShadow::paint(QPainter* painter, const QSizeF& size) const {
  const QRectF box(_blur, _blur, size.width() - 2 * _blur, size.height() - 2 * _blur);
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

QSGNode* BoxShadow::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  delete old;
  QQuickWindow* shown = window();
  const QSizeF size = this->size();
  if (!shown || size.isEmpty() || _color.alpha() == 0) return nullptr;
  const qreal ratio = shown->effectiveDevicePixelRatio();
  // In device pixels: the whole picture, and how far from each side the fade
  // and the corners' curve reach (the widest layer's straight edge begins
  // there, and its antialiasing a pixel on).
  const int width = static_cast<int>(std::ceil(size.width() * ratio));
  const int height = static_cast<int>(std::ceil(size.height() * ratio));
  const int reach = static_cast<int>(std::ceil((1.75 * _blur + _radius) * ratio)) + 1;

  // Cuts across each axis: [0, reach), one pixel stretched to fill the
  // middle, [width - reach, width); a side too short for that is one piece.
  struct Span {
    int from;
    int pixels;    // of the picture
    qreal length;  // on the screen, in device pixels
  };
  auto spans = [reach](int extent) {
    if (extent < 2 * reach + 1) return QList<Span>{{0, extent, qreal(extent)}};
    return QList<Span>{
        {0, reach, qreal(reach)}, {reach, 1, qreal(extent - 2 * reach)}, {extent - reach, reach, qreal(reach)}};
  };
  // Pieces of a shadow whose sides are both long enough to cut do not depend
  // on its size: rows alike share them, and a row that is resized keeps them.
  const bool cut = width >= 2 * reach + 1 && height >= 2 * reach + 1;
  const QString key = cut ? QStringLiteral("%1 %2 %3 %4").arg(_color.rgba()).arg(_radius).arg(_blur).arg(ratio)
                          : QString();
  static QHash<QString, QList<QImage>> shared;
  QList<QImage> pieces = cut ? shared.value(key) : QList<QImage>();
  const bool painted = pieces.isEmpty();
  auto* root = new QSGNode;
  qreal top = 0;
  int next = 0;
  for (const Span& row : spans(height)) {
    qreal left = 0;
    for (const Span& column : spans(width)) {
      if (painted) {
        QImage piece(column.pixels, row.pixels, QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        QPainter painter(&piece);
        painter.translate(-column.from, -row.from);
        painter.scale(ratio, ratio);
        paint(&painter, size);
        painter.end();
        pieces.append(piece);
      }
      QSGImageNode* node = shown->createImageNode();
      node->setTexture(shown->createTextureFromImage(pieces[next++]));
      node->setOwnsTexture(true);
      node->setFiltering(QSGTexture::Nearest);
      node->setRect(QRectF(left / ratio, top / ratio, column.length / ratio, row.length / ratio));
      root->appendChildNode(node);
      left += column.length;
    }
    top += row.length;
  }
  if (cut && painted) {
    if (shared.size() >= 32) shared.clear();  // a few kinds of shadow are in use at once
    shared.insert(key, pieces);
  }
  return root;
}
