// Image bytes (the host sends PNG) shown in the item's box, filling and
// cropping it ("cover") or fitted inside it with an inset ("contain"), on a
// rounded ground and clipped to the same rounded shape, its own corners
// rounded by `pictureRadius` as well. The picture is
// decoded and scaled to the device pixels it covers on the thread pool, with
// an area-averaging filter, so a large preview drawn small stays smooth
// instead of aliasing; it is scaled again (off the loop) when the box or the
// pixel ratio changes. Painted by the item itself, since the software
// renderer has no rounded clip.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace preview_image {

// Where an image of `image` size is drawn in `box`: filling it and cropped,
// or fitted inside it less `inset` on every side, centred either way.
QRectF placement(QSizeF image, QRectF box, bool contain, qreal inset);
// The same in device pixels at `ratio`, on whole pixels.
QRect devicePlacement(QSize image, QSizeF box, bool contain, qreal inset, qreal ratio);

// What a picture is scaled for: the box, the way it is placed, the pixel ratio.
struct Fit {
  QSizeF box;
  bool contain = false;
  qreal inset = 0;
  qreal ratio = 1;
  bool operator==(const Fit&) const = default;
};
struct Fitted {
  QImage image;  // the decoded picture at its device placement's size; null when it does not decode
  QSize source;  // the decoded picture's own size
};
// Decodes `bytes` and scales the picture to its device placement for `fit`.
// Blocks: run it on the thread pool.
Fitted fitted(const QByteArray& bytes, const Fit& fit);

}  // namespace preview_image

class PreviewImage : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
  Q_PROPERTY(bool contain READ contain WRITE setContain NOTIFY lookChanged)
  Q_PROPERTY(qreal inset READ inset WRITE setInset NOTIFY lookChanged)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
  Q_PROPERTY(qreal pictureRadius READ pictureRadius WRITE setPictureRadius NOTIFY lookChanged)
  Q_PROPERTY(QColor groundColor READ groundColor WRITE setGroundColor NOTIFY lookChanged)
  Q_PROPERTY(Status status READ status NOTIFY statusChanged)
  // Whether a scaling for another size or pixel ratio runs (the picture
  // shown meanwhile is stretched).
  Q_PROPERTY(bool scaling READ scaling NOTIFY scalingChanged)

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
  qreal pictureRadius() const { return _pictureRadius; }
  void setPictureRadius(qreal value);
  QColor groundColor() const { return _groundColor; }
  void setGroundColor(const QColor& value);
  Status status() const { return _status; }
  bool scaling() const { return _fitting; }

  void paint(QPainter* painter) override;

 signals:
  void bytesChanged();
  void lookChanged();
  void statusChanged();
  void scalingChanged();

 protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

 private:
  void _setStatus(Status status);
  preview_image::Fit _wantedFit() const;
  // Starts scaling the picture for the wanted fit unless it is shown so
  // already or a scaling runs (which looks again when it ends).
  void _refit();
  void _fitted(quint64 generation, const preview_image::Fit& fit, const preview_image::Fitted& result);

  QByteArray _bytes;
  QImage _image;  // scaled for `_shownFit`
  QSize _sourceSize;
  preview_image::Fit _shownFit;
  bool _contain = false;
  qreal _inset = 0;
  qreal _radius = 0;
  qreal _pictureRadius = 0;
  QColor _groundColor = Qt::transparent;
  Status _status = Empty;
  bool _fitting = false;
  quint64 _generation = 0;  // a scaling that finishes for older bytes is dropped
};
