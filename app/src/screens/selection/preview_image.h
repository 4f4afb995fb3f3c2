// Image bytes (the host sends PNG) shown in the item's box: decoded on the
// thread pool, then painted filling and cropping the box ("cover") or fitted
// inside it with an inset ("contain"), on a rounded ground. Painted by the
// item itself, since the software renderer has no rounded clip.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class PreviewImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
  Q_PROPERTY(bool contain READ contain WRITE setContain NOTIFY lookChanged)
  Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY lookChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
  Q_PROPERTY(QColor groundColor READ groundColor WRITE setGroundColor NOTIFY lookChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)

 public:
  enum Status { Empty, Decoding, Ready, Failed };
  Q_ENUM(Status)

  explicit PreviewImage(QQuickItem* parent = nullptr);

  const QByteArray& bytes() const { return _bytes; }
  void setBytes(const QByteArray& bytes);
  bool contain() const { return _contain; }
  void setContain(bool value);
  qreal inset() const { return _inset; }
  void setInset(qreal value);
  qreal radius() const { return _radius; }
  void setRadius(qreal value);
  QColor groundColor() const { return _groundColor; }
  void setGroundColor(const QColor& value);
  Status status() const { return _status; }

  void paint(QPainter* painter) override;

 signals:
  void bytesChanged();
  void lookChanged();
  void statusChanged();

 private:
  void _setStatus(Status status);
  void _decoded(quint64 generation, const QImage& image);

  QByteArray _bytes;
  QImage _image;
  bool _contain = false;
  qreal _inset = 0;
  qreal _radius = 0;
  QColor _groundColor = Qt::transparent;
  Status _status = Empty;
  quint64 _generation = 0;  // a decode that finishes for older bytes is dropped
};

namespace preview_image {
// Where an image of `image` size is drawn in `box`: filling it and cropped,
// or fitted inside it less `inset` on every side, centred either way.
QRectF placement(QSizeF image, QRectF box, bool contain, qreal inset);
}  // namespace preview_image
