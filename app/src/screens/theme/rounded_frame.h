// The rounded edge of a box whose content is clipped to a rectangle: it paints
// what lies outside the rounded shape in the colour behind the box, then the
// border. The software renderer has no rounded clip, so boxes draw their own.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class RoundedFrame : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
  // The colour behind the box; transparent paints no corners.
  Q_PROPERTY(QColor outsideColor READ outsideColor WRITE setOutsideColor NOTIFY changed)

 public:
  explicit RoundedFrame(QQuickItem* parent = nullptr);

  qreal radius() const { return _radius; }
  void setRadius(qreal value);
  QColor borderColor() const { return _borderColor; }
  void setBorderColor(const QColor& value);
  qreal borderWidth() const { return _borderWidth; }
  void setBorderWidth(qreal value);
  QColor outsideColor() const { return _outsideColor; }
  void setOutsideColor(const QColor& value);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  qreal _radius = 0;
  QColor _borderColor = Qt::transparent;
  qreal _borderWidth = 1;
  QColor _outsideColor = Qt::transparent;
};
