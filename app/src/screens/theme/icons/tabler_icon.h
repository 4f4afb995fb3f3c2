// TablerIcon: one icon of the set, painted in a square whose side is `size`,
// stroked in `color`. Only a change of icon or colour (or of the square)
// paints it again, so rebuilding a screen leaves unchanged icons alone.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class TablerIcon : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // A TablerIconData value; anything outside the set paints wifi.
  Q_PROPERTY(int icon READ icon WRITE setIcon NOTIFY iconChanged)
  Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit TablerIcon(QQuickItem* parent = nullptr);

  int icon() const { return _icon; }
  void setIcon(int icon);
  qreal size() const { return _size; }
  void setSize(qreal size);
  QColor color() const { return _color; }
  void setColor(const QColor& color);

  void paint(QPainter* painter) override;

 signals:
  void iconChanged();
  void sizeChanged();
  void colorChanged();

 private:
  int _icon = 37;
  qreal _size = 24;
  QColor _color = Qt::black;
};
