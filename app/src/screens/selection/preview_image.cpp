/*
 * Shows image bytes as a preview by decoding and scaling them on the thread pool, then painting
 * the result on a rounded ground. Setting bytes, resizing, changing the pixel ratio or window, and
 * changing `contain` or `inset` all go through `_refit`, which runs at most one scaling at a time.
 * When a scaling ends, `_fitted` keeps its result only if no newer bytes arrived and then calls
 * `_refit` again. `paint` places the picture by the fit wanted now, so a picture scaled for an
 * older size is stretched until the new one arrives.
 */
#include "screens/selection/preview_image.h"

#include <algorithm>

#include <QFutureWatcher>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "screens/theme/repaint_on_change.h"

namespace preview_image {

// Empty image or box gives an empty rect. For example, a 200×100 image in a 100×100 box under
// cover takes scale max(0.5, 1) = 1 and is drawn at (-50, 0, 200×100). Under contain with inset 10
// the area is 80×80, the scale is min(0.4, 0.8) = 0.4, and the image is drawn at (10, 30, 80×40).
QRectF placement(QSizeF image, QRectF box, bool contain, qreal inset) {
  if (image.isEmpty() || box.isEmpty()) return {};
  const QRectF area = contain ? box.adjusted(inset, inset, -inset, -inset) : box;
  const qreal scale = contain ? std::min(area.width() / image.width(), area.height() / image.height())
                              : std::max(area.width() / image.width(), area.height() / image.height());
  const QSizeF drawn = image * scale;
  return QRectF(area.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
}

QRect devicePlacement(QSize image, QSizeF box, bool contain, qreal inset, qreal ratio) {
  const QRectF drawn = placement(QSizeF(image), QRectF(QPointF(0, 0), box * ratio), contain, inset * ratio);
  if (drawn.isEmpty()) return {};
  // The edges are rounded separately, not origin plus rounded size, so neighbouring shapes meet
  // without gaps. A span of 10.4 to 90.6 becomes 10 to 91, which is 81 px wide; the width and
  // height are kept at least 1.
  const QPoint from(qRound(drawn.left()), qRound(drawn.top()));
  const QPoint to(qRound(drawn.right()), qRound(drawn.bottom()));
  return QRect(from, QSize(std::max(1, to.x() - from.x()), std::max(1, to.y() - from.y())));
}

Fitted fitted(const QByteArray& bytes, const Fit& fit) {
  const QImage decoded = QImage::fromData(bytes);
  // A Fitted with a null image reaches `_fitted`, which then sets Failed.
  if (decoded.isNull()) return {};
  const QRect device = devicePlacement(decoded.size(), fit.box, fit.contain, fit.inset, fit.ratio);
  if (device.isEmpty()) return {};
  // Scaling down smoothly averages every source pixel that a device pixel
  // covers; sampling a few of them instead turns fine detail into moiré.
  return {decoded.scaled(device.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
              .convertToFormat(QImage::Format_ARGB32_Premultiplied),
          decoded.size()};
}

}  // namespace preview_image

using preview_image::Fit;
using preview_image::Fitted;

PreviewImage::PreviewImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
}

void PreviewImage::setBytes(const QByteArray& bytes) {
  // Equal bytes are skipped, except while Empty, so a first assignment of empty bytes still moves
  // to Failed.
  if (bytes == _bytes && _status != Empty) return;
  _bytes = bytes;
  _image = QImage();
  _sourceSize = QSize();
  // Raising the generation makes any scaling still running for the old bytes be dropped when it
  // finishes.
  ++_generation;
  emit bytesChanged();
  update();
  if (_bytes.isEmpty()) {
    _setStatus(Failed);
    return;
  }
  _setStatus(Decoding);
  _refit();
}

Fit PreviewImage::_wantedFit() const {
  // Without a window the ratio is taken as 1.
  return {size(), _contain, _inset, window() ? window()->effectiveDevicePixelRatio() : 1.0};
}

void PreviewImage::_refit() {
  // A running scaling calls this again when it ends, so returning here loses no request. Failed
  // stays put until new bytes reset the status.
  if (_bytes.isEmpty() || _fitting || _status == Failed) return;
  const Fit wanted = _wantedFit();
  // A zero-sized box waits for `geometryChange`.
  if (wanted.box.isEmpty() || (_status == Ready && wanted == _shownFit)) return;
  _fitting = true;
  emit scalingChanged();
  const quint64 generation = _generation;
  // The watcher is a child of this item and deletes itself once finished. The lambda carries its
  // own copy of the bytes, so `setBytes` may replace `_bytes` meanwhile.
  auto* watcher = new QFutureWatcher<Fitted>(this);
  connect(watcher, &QFutureWatcher<Fitted>::finished, this, [this, watcher, generation, wanted] {
    watcher->deleteLater();
    _fitted(generation, wanted, watcher->result());
  });
  watcher->setFuture(QtConcurrent::run([bytes = _bytes, wanted] { return preview_image::fitted(bytes, wanted); }));
}

void PreviewImage::_fitted(quint64 generation, const Fit& fit, const Fitted& result) {
  // `_refit` below emits scalingChanged itself if it starts another scaling; otherwise the line at
  // the end reports that scaling stopped.
  _fitting = false;  // told below, unless another scaling starts at once
  if (generation == _generation) {
    _image = result.image;
    _sourceSize = result.source;
    _shownFit = fit;
    _setStatus(_image.isNull() ? Failed : Ready);
    update();
  }
  // The bytes, the box or the pixel ratio may have changed meanwhile.
  _refit();
  if (!_fitting) emit scalingChanged();
}

void PreviewImage::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size()) _refit();
}

void PreviewImage::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickPaintedItem::itemChange(change, value);
  // A scene change can move the item to a window with another pixel ratio.
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) _refit();
}

void PreviewImage::setContain(bool value) {
  // `contain` and `inset` change the placement, so they need a new scaling. Radius and colour only
  // repaint.
  if (!repaintOnChange(*this, _contain, value)) return;
  emit lookChanged();
  _refit();
}
void PreviewImage::setInset(qreal value) {
  if (!repaintOnChange(*this, _inset, value)) return;
  emit lookChanged();
  _refit();
}
void PreviewImage::setRadius(qreal value) {
  if (repaintOnChange(*this, _radius, value)) emit lookChanged();
}
void PreviewImage::setPictureRadius(qreal value) {
  if (repaintOnChange(*this, _pictureRadius, value)) emit lookChanged();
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
  QPainterPath ground;
  ground.addRoundedRect(box, _radius, _radius);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(ground, _groundColor);
  // The ground is painted in every status; the picture only when Ready.
  if (_status != Ready) return;
  // On whole device pixels: a picture scaled for this box is copied pixel
  // for pixel; one scaled for another size (until the new one is made) is
  // stretched smoothly. The rounded shapes clip its edges with antialiasing.
  const Fit fit = _wantedFit();
  const QRect device = preview_image::devicePlacement(_sourceSize, fit.box, fit.contain, fit.inset, fit.ratio);
  if (device.isEmpty()) return;
  // Back to logical units, so the picture's edges fall on whole device pixels.
  const QRectF drawn(QPointF(device.topLeft()) / fit.ratio, QSizeF(device.size()) / fit.ratio);
  // A filling picture takes the box's shape; otherwise its own, inside the box's.
  QPainterPath shape = ground;
  if (!drawn.contains(box)) {
    QPainterPath own;
    own.addRoundedRect(drawn, _pictureRadius, _pictureRadius);
    shape = _radius > 0 ? own.intersected(ground) : own;
  }
  QBrush picture(_image);
  picture.setTransform(QTransform::fromTranslate(drawn.x(), drawn.y())
                           .scale(drawn.width() / _image.width(), drawn.height() / _image.height()));
  painter->setRenderHint(QPainter::SmoothPixmapTransform, _image.size() != device.size());
  painter->fillPath(shape, picture);
}
