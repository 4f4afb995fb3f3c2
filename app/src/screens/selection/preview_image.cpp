#include "screens/selection/preview_image.h"

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "screens/theme/repaint_on_change.h"

namespace preview_image {

QRectF placement(QSizeF image, QRectF box, bool contain, qreal inset) {
  if (image.isEmpty() || box.isEmpty()) return {};
  const QRectF area = contain ? box.adjusted(inset, inset, -inset, -inset) : box;
  const qreal scale = contain ? std::min(area.width() / image.width(), area.height() / image.height())
                              : std::max(area.width() / image.width(), area.height() / image.height());
  const QSizeF drawn = image * scale;
  return QRectF(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

}  // namespace preview_image

PreviewImage::PreviewImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void PreviewImage::setBytes(const QByteArray& bytes) {
  if (bytes == _bytes && _status != Empty) return;
  _bytes = bytes;
  _image = QImage();
  const quint64 generation = ++_generation;
  emit bytesChanged();
  update();
  if (_bytes.isEmpty()) {
    _setStatus(Failed);
    return;
  }
  _setStatus(Decoding);
  auto* watcher = new QFutureWatcher<QImage>(this);
  connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation] {
    watcher->deleteLater();
    _decoded(generation, watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([bytes = _bytes] { return QImage::fromData(bytes); }));
}

void PreviewImage::_decoded(quint64 generation, const QImage& image) {
  if (generation != _generation) return;
  _image = image;
  _setStatus(image.isNull() ? Failed : Ready);
  update();
}

void PreviewImage::setContain(bool value) {
  if (repaintOnChange(*this, _contain, value)) emit lookChanged();
}
void PreviewImage::setInset(qreal value) {
  if (repaintOnChange(*this, _inset, value)) emit lookChanged();
}
void PreviewImage::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit lookChanged();
}
void PreviewImage::setGroundColor(const QColor& value) {
  if (repaintOnChange(*this, _groundColor, value)) emit lookChanged();
}

void PreviewImage::_setStatus(Status status) {
  if (status == _status) return;
  _status = status;
  emit statusChanged();
}

void PreviewImage::paint(QPainter* painter) {
  const QRectF box(0, 0, width(), height());
  QPainterPath shape;
  shape.addRoundedRect(box, _radius, _radius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(shape, _groundColor);
  if (_status != Ready) return;
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(shape);
  painter->drawImage(preview_image::placement(_image.size(), box, _contain, _inset), _image);
}
