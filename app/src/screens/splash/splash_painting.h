// What the splash paints itself: the full-window radial background and the
// transfer motion (expanding ring, progress ring, riding dot and rays).
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// White at the centre (a twentieth of the height above the middle) to
// `rimColor` at 0.95 of the shorter side.
class SplashBackdrop : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor rimColor READ rimColor WRITE setRimColor NOTIFY rimColorChanged)

 public:
  explicit SplashBackdrop(QQuickItem* parent = nullptr);
  QColor rimColor() const { return _rimColor; }
  void setRimColor(const QColor& color);
  void paint(QPainter* painter) override;

 signals:
  void rimColorChanged();

 private:
  QColor _rimColor = Qt::white;
};

// Drawn about the item's centre (the splash gives it 300 by 300).
class SplashTransferMotion : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal ringProgress READ ringProgress WRITE setRingProgress NOTIFY changed)
  Q_PROPERTY(qreal pulse READ pulse WRITE setPulse NOTIFY changed)
  Q_PROPERTY(qreal fade READ fade WRITE setFade NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

 public:
  explicit SplashTransferMotion(QQuickItem* parent = nullptr);

  qreal ringProgress() const { return _ringProgress; }
  void setRingProgress(qreal value);
  qreal pulse() const { return _pulse; }
  void setPulse(qreal value);
  qreal fade() const { return _fade; }
  void setFade(qreal value);
  QColor color() const { return _color; }
  void setColor(const QColor& value);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  qreal _ringProgress = 0;
  qreal _pulse = 0;
  qreal _fade = 1;
  QColor _color = Qt::blue;
};
