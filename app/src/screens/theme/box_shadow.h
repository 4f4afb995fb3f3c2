// A soft shadow under a rounded box, drawn by the item itself (the software
// renderer has no shader effects): a rounded rectangle of `radius`, inset by
// `blur` from the item's edges, its edge faded over about `blur` pixels.
// Place it around the box, `blur` larger on every side and moved down by the
// shadow's offset.
//
// Only the corners and the edges' fade are pictures, a few pixels each; the
// edges and the inside are those pictures' one-pixel strips stretched, so a
// shadow costs the same under a row of 800 as under a button.
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

class BoxShadow : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)

 public:
  explicit BoxShadow(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& value);
  qreal radius() const { return _radius; }
  void setRadius(qreal value);
  qreal blur() const { return _blur; }
  void setBlur(qreal value);

  // The whole shadow of an item of `size`, as one picture would show it.
  void paint(QPainter* painter, const QSizeF& size) const;

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;

 private:
  QColor _color = QColor(0, 0, 0, 40);
  qreal _radius = 0;
  qreal _blur = 0;
};
