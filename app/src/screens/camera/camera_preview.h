// The live camera preview, filling its box: the camera's image in the shape
// the device is held in, scaled about the centre until it covers the box
// without bars and clipped to it; in black-and-white mode drawn through the
// grey matrix. Painted by the item itself (the software renderer has no
// shader effects); what holds it asks for each new frame with update().
#pragma once

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace camera {
class CameraController;
}

namespace camera_preview {

// Red, green and blue each set to 0.2126 R + 0.7152 G + 0.0722 B; alpha kept.
void makeGrey(QImage& image);

}  // namespace camera_preview

class FullBleedCameraPreview : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* controller READ controller WRITE setController NOTIFY controllerChanged)
  Q_PROPERTY(bool grey READ grey WRITE setGrey NOTIFY greyChanged)

 public:
  explicit FullBleedCameraPreview(QQuickItem* parent = nullptr);

  QObject* controller() const;
  void setController(QObject* controller);
  bool grey() const { return _grey; }
  void setGrey(bool grey);

  // Where the camera's image lies in the item now.
  Q_INVOKABLE QRectF previewRect() const;

  void paint(QPainter* painter) override;

 signals:
  void controllerChanged();
  void greyChanged();

 private:
  QPointer<camera::CameraController> _controller;
  bool _grey = false;
};
