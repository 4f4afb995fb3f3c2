// A circular progress arc: from twelve o'clock, clockwise, `value` of a full
// turn, stroked inside the item's square, with round ends and no track.
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class ProgressRing : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal value READ value WRITE setValue NOTIFY changed)
  Q_PROPERTY(qreal strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

 public:
  explicit ProgressRing(QQuickItem* parent = nullptr);

  qreal value() const { return _value; }
  void setValue(qreal value);
  qreal strokeWidth() const { return _strokeWidth; }
  void setStrokeWidth(qreal value);
  QColor color() const { return _color; }
  void setColor(const QColor& value);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  qreal _value = 0;
  qreal _strokeWidth = 2;
  QColor _color = Qt::black;
};

namespace progress_ring {
// Paints the arc in `box`, shared by the splash's ring.
void paintArc(QPainter& painter, const QRectF& box, qreal value, qreal strokeWidth, const QColor& color);
}  // namespace progress_ring
