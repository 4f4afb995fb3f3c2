// What the camera page asks of a camera, and nothing more: the cameras with
// their lens direction, a controller for one of them (zoom, flash, focus and
// exposure points, stills, the frames of its live preview) and the camera
// errors they fail with. This edition's only implementation is the stand-in
// (stand_in_camera.h); no real camera is opened.
#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSize>
#include <QString>
#include <qcoro/qcorotask.h>

#include "shared/errors.h"

namespace camera {

enum class LensDirection { front, back, external };

struct CameraInfo {
  QString name;
  LensDirection lensDirection = LensDirection::back;
};

enum class Resolution { standard, highest };
enum class StillFormat { jpeg };

// How a controller is made.
struct ControllerOptions {
  Resolution resolution = Resolution::highest;
  bool audio = false;
  StillFormat stills = StillFormat::jpeg;
};

enum class FlashMode { off, automatic, always };

// How the device is held: upright, turned a quarter left, upside down, turned
// a quarter right.
enum class DeviceOrientation { upright, turnedLeft, upsideDown, turnedRight };
bool isLandscape(DeviceOrientation orientation);

// A camera's failure: a code, and a description when the camera gave one.
// The code "CameraAccessDenied" means that the user refused access.
class CameraError : public AppError {
 public:
  explicit CameraError(QString code, std::optional<QString> description = std::nullopt);
  const QString& code() const { return _code; }
  const std::optional<QString>& description() const { return _description; }

 private:
  QString _code;
  std::optional<QString> _description;
};

inline constexpr char kAccessDenied[] = "CameraAccessDenied";

// One open camera. Every operation may fail with CameraError. A controller
// is released with dispose() before it is deleted; the operations must not be
// called afterwards.
class CameraController : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  virtual const CameraInfo& info() const = 0;
  virtual QCoro::Task<void> initialise() = 0;
  // Ends once the camera is released.
  virtual QCoro::Task<void> dispose() = 0;

  virtual QCoro::Task<double> minZoomLevel() = 0;
  virtual QCoro::Task<double> maxZoomLevel() = 0;
  virtual QCoro::Task<void> setZoomLevel(double level) = 0;
  virtual QCoro::Task<void> setFlashMode(FlashMode mode) = 0;

  virtual bool focusPointSupported() const = 0;
  virtual bool exposurePointSupported() const = 0;
  // Points are normalised to 0..1 from the top left of the preview.
  virtual QCoro::Task<void> setFocusPoint(QPointF point) = 0;
  virtual QCoro::Task<void> setExposurePoint(QPointF point) = 0;

  // Takes a still picture into a file and gives its path.
  virtual QCoro::Task<QString> takePicture() = 0;

  // The controller's current value: how the device is held, and the width
  // over the height of the camera's image held in landscape.
  virtual DeviceOrientation deviceOrientation() const = 0;
  virtual double aspectRatio() const = 0;
  // The live preview's frame of this moment, as near to `size` pixels as
  // the camera gives it, in the device's orientation; null before
  // initialisation and after disposal.
  virtual QImage previewFrame(QSize size) const = 0;
};

// The cameras of the device.
class CameraSystem {
 public:
  virtual ~CameraSystem() = default;
  virtual QCoro::Task<QList<CameraInfo>> listCameras() = 0;
  // A controller for `camera`, not yet initialised; the caller owns it.
  virtual std::unique_ptr<CameraController> createController(const CameraInfo& camera,
                                                             const ControllerOptions& options) = 0;
};

}  // namespace camera
