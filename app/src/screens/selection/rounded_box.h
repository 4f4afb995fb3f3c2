// A filled box whose top and bottom corners are rounded or square each, for
// a strip along a tile's rounded edge (QML's rectangle rounds all four).
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class RoundedBox : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(bool roundTop READ roundTop WRITE setRoundTop NOTIFY changed)
  Q_PROPERTY(bool roundBottom READ roundBottom WRITE setRoundBottom NOTIFY changed)

 public:
  explicit RoundedBox(QQuickItem* parent = nullptr);

  QColor color() const { return _color; }
  void setColor(const QColor& value);
  qreal radius() const { return _radius; }
  void setRadius(qreal value);
  bool roundTop() const { return _roundTop; }
  void setRoundTop(bool value);
  bool roundBottom() const { return _roundBottom; }
  void setRoundBottom(bool value);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:

  QColor _color = Qt::transparent;
  qreal _radius = 0;
  bool _roundTop = true;
  bool _roundBottom = true;
};
