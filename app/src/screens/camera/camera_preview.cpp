#include "screens/camera/camera_preview.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QQuickWindow>

#include "screens/selection/preview_image.h"
#include "services/camera/camera.h"

namespace camera_preview {

void makeGrey(QImage& image) {
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
    image = image.convertToFormat(QImage::Format_ARGB32);
  }
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb pixel = line[x];
      const int grey = std::clamp(
          static_cast<int>(std::lround(0.2126 * qRed(pixel) + 0.7152 * qGreen(pixel) + 0.0722 * qBlue(pixel))), 0, 255);
      line[x] = qRgba(grey, grey, grey, qAlpha(pixel));
    }
  }
}

}  // namespace camera_preview

namespace {

// The frame is asked for at the size it is drawn, up to this long side.
constexpr qreal kLongestFrameSide = 1280;

}  // namespace

FullBleedCameraPreview::FullBleedCameraPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {}

QObject* FullBleedCameraPreview::controller() const { return _controller.data(); }

void FullBleedCameraPreview::setController(QObject* controller) {
  auto* camera = qobject_cast<camera::CameraController*>(controller);
  if (camera == _controller) {
    return;
  }
  _controller = camera;
  emit controllerChanged();
  update();
}

void FullBleedCameraPreview::setGrey(bool grey) {
  if (grey == _grey) {
    return;
  }
  _grey = grey;
  emit greyChanged();
  update();
}

QRectF FullBleedCameraPreview::previewRect() const {
  if (!_controller) {
    return {};
  }
  // The image's shape as the device is held: the camera's ratio in
  // landscape, its reciprocal upright. Filling the box without bars is
  // fitting that shape in and scaling it up until it covers the box.
  const double ratio = _controller->aspectRatio();
  const double shown = camera::isLandscape(_controller->deviceOrientation()) ? ratio : 1 / ratio;
  return preview_image::placement(QSizeF(shown, 1), boundingRect(), false, 0);
}

void FullBleedCameraPreview::paint(QPainter* painter) {
  const QRectF rect = previewRect();
  if (rect.isEmpty()) {
    return;
  }
  const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1;
  const qreal pixels = std::min(1.0, kLongestFrameSide / (std::max(rect.width(), rect.height()) * ratio)) * ratio;
  QImage frame = _controller->previewFrame((rect.size() * pixels).toSize());
  if (frame.isNull()) {
    return;
  }
  if (_grey) {
    camera_preview::makeGrey(frame);
  }
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->drawImage(rect, frame);
}
