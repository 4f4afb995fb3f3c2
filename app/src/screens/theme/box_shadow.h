// A soft shadow under a rounded box, painted by the item itself (the software
// renderer has no shader effects): a rounded rectangle of `radius`, inset by
// `blur` from the item's edges, its edge faded over about `blur` pixels.
// Place it around the box, `blur` larger on every side and moved down by the
// shadow's offset.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class BoxShadow : public QQuickPaintedItem {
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

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QColor _color = QColor(0, 0, 0, 40);
  qreal _radius = 0;
  qreal _blur = 0;
};
