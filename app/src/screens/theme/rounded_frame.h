// The rounded edge of a box whose content is clipped to a rectangle: it paints
// what lies outside the rounded shape in the colour behind the box, then the
// border. The software renderer has no rounded clip, so boxes draw their own.
// Only the corners are pictures; the straight border is plain rectangles, so
// a box as tall as a long list costs what a small one does. An open end (a
// box that goes on in the next row of a list) has no corners and no border.
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

class QImage;

class RoundedFrame : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY changed)
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY changed)
  // The colour behind the box; transparent paints no corners.
  Q_PROPERTY(QColor outsideColor READ outsideColor WRITE setOutsideColor NOTIFY changed)
  Q_PROPERTY(bool openTop READ openTop WRITE setOpenTop NOTIFY changed)
  Q_PROPERTY(bool openBottom READ openBottom WRITE setOpenBottom NOTIFY changed)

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
  bool openTop() const { return _openTop; }
  void setOpenTop(bool value);
  bool openBottom() const { return _openBottom; }
  void setOpenBottom(bool value);

 signals:
  void changed();

 protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData* data) override;
  void geometryChange(const QRectF& next, const QRectF& previous) override;

 private:
  // What the whole rounded box paints in `area`, at the window's pixel ratio.
  QImage _cornerPicture(const QRectF& area) const;

  qreal _radius = 0;
  QColor _borderColor = Qt::transparent;
  qreal _borderWidth = 1;
  QColor _outsideColor = Qt::transparent;
  bool _openTop = false;
  bool _openBottom = false;
};
