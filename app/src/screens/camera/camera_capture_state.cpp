/*
 * Drives the camera page: it opens one camera at a time, takes a photo into a temporary file, and
 * holds the flash, zoom, focus mark, grid and photo mode that QML shows. The public slots start
 * coroutines through logged, so a failure ends up in the log rather than in the QML engine. Each
 * coroutine checks a QPointer to itself after its awaits, because the page can be destroyed while
 * a coroutine is suspended. Releasing a camera records a pending disposal that the next opening
 * waits for. Leaving the foreground releases the camera and becoming active again reopens it, and
 * a captured photo is deleted on retake or destruction unless usePhoto has handed it on.
 */
#include "screens/camera/camera_capture_state.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include <QEasingCurve>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QVariantAnimation>

#include "screens/camera/camera_platform.h"
#include "services/photo_processing.h"
#include "shared/errors.h"
#include "shared/logging.h"

namespace camera_capture {

namespace {

// Indexed by PhotoMode's integer value, so the order of entries must follow the enum. channelMode
// is the text passed to photo processing.
constexpr PhotoModeInfo kPhotoModes[] = {
    {"colour", "Colour", "colour"},
    {"blackAndWhite", "Black & White", "black_and_white"},
};

// In the order of the cycle.
constexpr FlashSettingInfo kFlashSettings[] = {
    {"auto", "Auto", camera::FlashMode::automatic},
    {"on", "On", camera::FlashMode::always},
    {"off", "Off", camera::FlashMode::off},
};

}  // namespace

// Both lookups index their table by the enum's integer value.
const PhotoModeInfo& info(PhotoMode mode) { return kPhotoModes[static_cast<int>(mode)]; }

const FlashSettingInfo& info(FlashSetting setting) { return kFlashSettings[static_cast<int>(setting)]; }

// The modulo wraps around the table: auto goes to on, on to off, and off back to auto.
FlashSetting nextFlashSetting(FlashSetting setting) {
  return static_cast<FlashSetting>((static_cast<int>(setting) + 1) % std::size(kFlashSettings));
}

// The flash rises over the first 16% of the effect, peaks at 0.58 opacity, then fades over the
// rest. For example, v = 0.16 gives 0.58, and v = 0.58 gives 0.58 × (1 − OutCubic(0.5)) = 0.58 ×
// 0.125 ≈ 0.07.
double captureFlashOpacity(double v) {
  // An ease-out Bézier from (0,0) to (1,1) with control points (0.58,1) and (1,1), built once
  // because it is static.
  static const QEasingCurve easeOut = [] {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
  }();
  static const QEasingCurve easeOutCubic(QEasingCurve::OutCubic);
  constexpr double kRise = 0.16;
  // Input outside 0..1 is clamped, so both curves only ever see progress from 0 to 1.
  v = std::clamp(v, 0.0, 1.0);
  if (v <= kRise) {
    return 0.58 * easeOut.valueForProgress(v / kRise);
  }
  return 0.58 * (1 - easeOutCubic.valueForProgress((v - kRise) / (1 - kRise)));
}

}  // namespace camera_capture

namespace {

using camera::CameraError;
using camera_capture::FlashSetting;
using camera_capture::PhotoMode;

// How long the focus mark shows and how long the capture flash lasts, in milliseconds.
constexpr int kFocusMarkMilliseconds = 1300;
constexpr int kCaptureEffectMilliseconds = 420;

// Releases the camera, then deletes its controller; `released` is set once
// the camera is free for the next one.
QCoro::Task<void> releaseController(std::unique_ptr<camera::CameraController> controller, Completion<bool> released) {
  // A dispose failure is only logged. The controller is still deleted and released still
  // completes, so a waiting opening never hangs.
  try {
    co_await controller->dispose();
  } catch (...) {
    logging::passedOver(lcPlatform, "releasing a camera");
  }
  // Later: a preview may be painting from it in this turn.
  controller.release()->deleteLater();
  released.complete(true);
}

// A file-system failure (a photo already gone, say) is passed over.
void deleteTemporaryCapture(const QString& path) { QFile::remove(path); }

// What the page starts and does not wait for: a failure it lets through is
// logged here, not passed into the QML engine.
QCoro::Task<void> logged(QCoro::Task<void> task, const char* what) {
  // Every exception is logged and swallowed, so the returned task never fails.
  try {
    co_await std::move(task);
  } catch (...) {
    logging::passedOver(lcPlatform, what);
  }
}

// Denied access gets a fixed message. Otherwise the camera's own description is used if it is not
// empty, or else a generic message.
QString cameraErrorMessage(const CameraError& error) {
  if (error.code() == QLatin1String(camera::kAccessDenied)) {
    return QStringLiteral("Camera access is required to take a photo.");
  }
  if (error.description() && !error.description()->isEmpty()) {
    return *error.description();
  }
  return QStringLiteral("The camera could not be started.");
}

}  // namespace

// Both animations run a value from 0 to 1 over their durations and are children of this object.
CameraCaptureState::CameraCaptureState(QObject* parent)
    : QObject(parent), _focusTimer(new QVariantAnimation(this)), _captureEffectController(new QVariantAnimation(this)) {
  _focusTimer->setStartValue(0.0);
  _focusTimer->setEndValue(1.0);
  _focusTimer->setDuration(kFocusMarkMilliseconds);
  connect(_focusTimer, &QVariantAnimation::finished, this, [this] {
    _showFocusMark = false;
    emit changed();
  });
  _captureEffectController->setStartValue(0.0);
  _captureEffectController->setEndValue(1.0);
  _captureEffectController->setDuration(kCaptureEffectMilliseconds);
  // Each frame of the effect, and its end, signal a flash change so that QML rereads
  // captureFlashOpacity, which drops to 0 once the animation stops.
  connect(_captureEffectController, &QVariantAnimation::valueChanged, this, &CameraCaptureState::captureFlashChanged);
  connect(_captureEffectController, &QVariantAnimation::finished, this, &CameraCaptureState::captureFlashChanged);
}

CameraCaptureState::~CameraCaptureState() {
  // The lifecycle, the focus timer and the capture effect go with the object.
  if (_camera) {
    // No owner is given, so no pending disposal is recorded, since no later opening will wait for
    // it.
    _release(nullptr, std::move(_camera));
  }
  // A photo handed on by usePhoto is left in place for whoever received it.
  if (_capturedPath && !_photoUsed) {
    deleteTemporaryCapture(*_capturedPath);
  }
  // If the bars were set for the camera, they are put back to a white navigation bar with dark
  // icons.
  if (_platform && _orientation) {
    system_ui::SystemUi& ui = _platform->systemUi();
    ui.setMode(system_ui::Mode::edgeToEdge);
    ui.setBarStyle({.navigationBar = Qt::white,
                        .navigationIcons = system_ui::Icons::dark,
                        .statusBar = Qt::transparent,
                        .statusIcons = system_ui::Icons::dark});
  }
}

// The platform comes from the QML engine once the component is complete. Without an engine
// _platform stays null and opening does nothing.
void CameraCaptureState::componentComplete() {
  if (QQmlEngine* engine = qmlEngine(this)) {
    _platform = &CameraPlatform::of(*engine);
  }
  _applySystemBars();
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &CameraCaptureState::_handleLifecycle);
  initialise();
}

QObject* CameraCaptureState::camera() const { return _camera.get(); }

// An empty URL means no photo is held.
QUrl CameraCaptureState::capturedUrl() const {
  return _capturedPath ? QUrl::fromLocalFile(*_capturedPath) : QUrl();
}

// A zoom within 0.01 of the minimum counts as not zoomed, which absorbs rounding error.
bool CameraCaptureState::zoomed() const { return std::abs(_zoom - _minZoom) > 0.01; }

QString CameraCaptureState::resetZoomLabel() const {
  // The zoom is shown with one decimal place; for example, 1.46 shows as "Reset zoom · 1.5×".
  return QStringLiteral("Reset zoom · %1×").arg(_zoom, 0, 'f', 1);
}

// The opacity is 0 whenever the effect is not running, so nothing shows between captures.
qreal CameraCaptureState::captureFlashOpacity() const {
  if (_captureEffectController->state() != QAbstractAnimation::Running) {
    return 0;
  }
  return camera_capture::captureFlashOpacity(_captureEffectController->currentValue().toDouble());
}

void CameraCaptureState::setLandscape(bool landscape) {
  if (_screenLandscape == landscape) {
    return;
  }
  _screenLandscape = landscape;
  emit landscapeChanged();
  _applySystemBars();
}

// Landscape: full screen, the bars back on a swipe; upright: edge to edge
// with the bars shown; dark bars with light icons either way.
void CameraCaptureState::_applySystemBars() {
  // Nothing is done without a platform or when the bars already match the current orientation.
  if (!_platform || _orientation == _screenLandscape) {
    return;
  }
  _orientation = _screenLandscape;
  system_ui::SystemUi& ui = _platform->systemUi();
  ui.setMode(_screenLandscape ? system_ui::Mode::fullScreen : system_ui::Mode::edgeToEdge);
  ui.setBarStyle({.navigationBar = Qt::black,
                      .navigationIcons = system_ui::Icons::light,
                      .statusBar = Qt::transparent,
                      .statusIcons = system_ui::Icons::light});
}

// Fire-and-forget: the task runs now until its first suspension.
void CameraCaptureState::initialise() { logged(_initialise(), "opening the camera"); }

QCoro::Task<void> CameraCaptureState::_initialise() {
  // The guard refuses a second opening, a paused app, a photo under review, an already open
  // camera, and a missing platform.
  if (_isInitialising || _isPaused || _capturedPath || _camera || !_platform) {
    co_return;
  }
  _isInitialising = true;
  QPointer self(this);
  // Waits for the last released camera so that two controllers never hold the device at once.
  if (_pendingDisposal) {
    const Completion<bool> pending = *_pendingDisposal;
    const std::optional<bool> released = co_await pending.wait();
    (void)released;
    if (!self) {
      co_return;
    }
    _pendingDisposal.reset();
  }
  if (!_canUseResult()) {
    _isInitialising = false;
    co_return;
  }

  camera::CameraSystem& cameras = _platform->cameras();
  // Nothing changes these while no camera is open.
  const double wantedZoom = _zoom;
  const FlashSetting wantedFlash = _flashSetting;
  std::unique_ptr<camera::CameraController> created;
  try {
    const QList<camera::CameraInfo> available = co_await cameras.listCameras();
    if (!self) {
      co_return;
    }
    if (available.isEmpty()) {
      throw CameraError(QStringLiteral("no-camera"), QStringLiteral("No camera is available."));
    }
    // A back-facing lens is preferred; otherwise the first listed camera is used.
    const auto back = std::find_if(available.begin(), available.end(), [](const camera::CameraInfo& camera) {
      return camera.lensDirection == camera::LensDirection::back;
    });
    created = cameras.createController(
        back != available.end() ? *back : available.first(),
        {.resolution = camera::Resolution::highest, .audio = false, .stills = camera::StillFormat::jpeg});
    co_await created->initialise();
    // If the page went during initialise, the new controller is released at once. With self null,
    // no pending disposal is kept.
    if (!self) {
      _release(self, std::move(created));
      co_return;
    }

    // The zoom range, as far as the camera gives it; a zoom it cannot set
    // fixes the range at that zoom.
    double minZoom = 1.0;
    double maxZoom = 1.0;
    // The maximum is only asked for once the minimum has been read. A failed read leaves 1.0 for
    // whatever was not read.
    try {
      const double minimum = co_await created->minZoomLevel();
      minZoom = minimum;
      try {
        const double maximum = co_await created->maxZoomLevel();
        maxZoom = maximum;
      } catch (const CameraError&) {
        logging::passedOver(lcPlatform, "reading the camera's maximum zoom");
      }
    } catch (const CameraError&) {
      logging::passedOver(lcPlatform, "reading the camera's minimum zoom");
    }
    // For example, a wanted zoom of 5.0 with a range of 1.0 to 4.0 gives 4.0. A reported maximum
    // below the minimum is raised to the minimum.
    const double zoom = std::clamp(wantedZoom, minZoom, std::max(minZoom, maxZoom));
    try {
      co_await created->setZoomLevel(zoom);
    } catch (const CameraError&) {
      logging::passedOver(lcPlatform, "setting the camera's zoom");
      minZoom = zoom;
      maxZoom = zoom;
    }

    // The flash as it was set, else off, else none.
    FlashSetting flash = wantedFlash;
    bool flashAvailable = false;
    try {
      co_await created->setFlashMode(camera_capture::info(flash).mode);
      flashAvailable = true;
    } catch (const CameraError&) {
      logging::passedOver(lcPlatform, "setting the camera's flash");
    }
    // The fallback is off. If even that fails, the flash is marked unavailable and cycleFlashMode
    // does nothing.
    if (!flashAvailable) {
      flash = FlashSetting::off;
      try {
        co_await created->setFlashMode(camera::FlashMode::off);
        flashAvailable = true;
      } catch (const CameraError&) {
        logging::passedOver(lcPlatform, "turning the camera's flash off");
      }
    }

    // Checked once more after all the awaits, before this object takes the controller.
    if (!self || !_canUseResult()) {
      _release(self, std::move(created));
      if (self) {
        _isInitialising = false;
      }
      co_return;
    }
    // Stops QML's garbage collector from deleting the controller that camera() hands out; this
    // object owns it through _camera.
    QQmlEngine::setObjectOwnership(created.get(), QQmlEngine::CppOwnership);
    _camera = std::move(created);
    _errorMessage.reset();
    _minZoom = minZoom;
    _maxZoom = std::max(minZoom, maxZoom);
    _zoom = zoom;
    _flashAvailable = flashAvailable;
    _flashSetting = flash;
    _isInitialising = false;
    emit changed();
  } catch (const CameraError& error) {
    logging::passedOver(lcPlatform, "opening the camera");
    if (created) {
      _release(self, std::move(created));
    }
    if (self) {
      _isInitialising = false;
      if (!_isPaused) {
        _errorMessage = cameraErrorMessage(error);
        emit changed();
      }
    }
  } catch (...) {
    if (created) {
      _release(self, std::move(created));
    }
    if (self) {
      _isInitialising = false;
    }
    throw;
  }
}

// A camera let go while the page stays is awaited by the next opening, so
// two never hold the device at once.
void CameraCaptureState::_release(const QPointer<CameraCaptureState>& owner,
                                  std::unique_ptr<camera::CameraController> controller) {
  // If dispose finishes at once, released is already complete and there is nothing to wait for.
  Completion<bool> released;
  releaseController(std::move(controller), released);
  if (owner && !released.isCompleted()) {
    owner->_pendingDisposal = released;
  }
}

// Clearing _flashAvailable blocks flash cycling until the next opening sets it again.
void CameraCaptureState::_releaseCamera() {
  if (!_camera) {
    return;
  }
  _release(this, std::move(_camera));
  _flashAvailable = false;
  _showFocusMark = false;
  emit changed();
}

// Only becoming active reopens the camera. Every other state pauses the page and lets the camera
// go.
void CameraCaptureState::_handleLifecycle(Qt::ApplicationState state) {
  if (state == Qt::ApplicationActive) {
    if (_isPaused) {
      _isPaused = false;
      emit changed();
    }
    initialise();
    return;
  }
  _isPaused = true;
  _focusTimer->stop();
  if (_camera) {
    _releaseCamera();
  } else {
    // The pause is still announced when no camera was open.
    emit changed();
  }
}

void CameraCaptureState::capture() { logged(_capture(), "taking a photo"); }

QCoro::Task<void> CameraCaptureState::_capture() {
  if (!_camera || _isCapturing) {
    co_return;
  }
  _isCapturing = true;
  emit changed();
  QPointer self(this);
  // The mode is read before the await, so a menu change during the capture does not affect this
  // photo.
  camera::CameraController* camera = _camera.get();
  const PhotoMode mode = _photoMode;
  embedding::BinaryMessenger* messenger = _platform->messenger();
  std::optional<QString> path;
  try {
    const QString taken = co_await camera->takePicture();
    path = taken;
    if (self) {
      // The haptic tap and the flash effect run only if the page still exists.
      _platform->systemUi().hapticTapMedium();
      _captureEffectController->stop();
      _captureEffectController->start();
    }
    // A colour photo is used as taken. Any other mode is applied to the file through the
    // messenger.
    if (mode != PhotoMode::colour) {
      if (messenger == nullptr) {
        throw NotImplementedError(QStringLiteral("applyPhotoMode"));
      }
      co_await photo_processing::applyPhotoMode(*messenger, *path, QString::fromLatin1(camera_capture::info(mode).channelMode));
    }
    if (!self) {
      // The page is gone, so the temporary file is removed rather than left behind.
      deleteTemporaryCapture(*path);
      co_return;
    }
    _capturedPath = path;
    _isCapturing = false;
    emit changed();
  } catch (const CameraError& error) {
    logging::passedOver(lcPlatform, "taking a photo");
    if (path) {
      deleteTemporaryCapture(*path);
    }
    if (self) {
      emit snack(error.description() && !error.description()->isEmpty() ? *error.description()
                                                                          : QStringLiteral("The photo could not be captured."));
    }
  } catch (const PlatformError&) {
    // A platform failure is reported to the user as the photo mode not being applied.
    logging::passedOver(lcPlatform, "applying the photo mode");
    deleteTemporaryCapture(*path);
    if (self) {
      emit snack(QStringLiteral("The selected photo mode could not be applied."));
    }
  } catch (...) {
    logging::passedOver(lcPlatform, "taking a photo");
    if (path) {
      deleteTemporaryCapture(*path);
    }
    if (self) {
      emit snack(QStringLiteral("The photo could not be captured."));
    }
  }
  // Every failure path leaves _isCapturing set, and this clears it; a successful capture has
  // already cleared it.
  if (self && !_capturedPath && _isCapturing) {
    _isCapturing = false;
    emit changed();
  }
}

void CameraCaptureState::cycleFlashMode() { logged(_cycleFlashMode(), "changing the flash mode"); }

QCoro::Task<void> CameraCaptureState::_cycleFlashMode() {
  // Refused without a camera, while capturing, or when no flash setting was accepted at opening.
  if (!_camera || _isCapturing || !_flashAvailable) {
    co_return;
  }
  QPointer self(this);
  const FlashSetting next = camera_capture::nextFlashSetting(_flashSetting);
  try {
    co_await _camera->setFlashMode(camera_capture::info(next).mode);
    if (self) {
      // The setting advances only once the camera accepts it, so a refusal keeps the old setting.
      _flashSetting = next;
      emit changed();
    }
  } catch (const CameraError&) {
    logging::passedOver(lcPlatform, "changing the flash mode");
    if (self) {
      emit snack(QStringLiteral("That flash mode is not available."));
    }
  }
}

void CameraCaptureState::focusCamera(qreal x, qreal y, qreal width, qreal height) {
  // A tap needs a camera that supports a focus or exposure point and a positive area; a zero width
  // or height would otherwise divide by zero below.
  if (!_camera || _isCapturing || (!_camera->focusPointSupported() && !_camera->exposurePointSupported()) ||
      width <= 0 || height <= 0) {
    return;
  }
  // The tap is scaled to 0..1 of the preview. For example, a tap at (150, 300) on a 300 × 600
  // preview gives (0.5, 0.5).
  const QPointF point(std::clamp(x / width, 0.0, 1.0), std::clamp(y / height, 0.0, 1.0));
  logged(_focusCamera(point), "focusing the camera");
}

QCoro::Task<void> CameraCaptureState::_focusCamera(QPointF point) {
  // The timer is stopped so that an earlier tap's timeout cannot hide this new mark.
  _focusTimer->stop();
  _focusPoint = point;
  _showFocusMark = true;
  emit changed();
  emit focusMarkPlaced();
  QPointer self(this);
  // A guarded pointer to the controller shows whether it was deleted during the first await.
  QPointer<camera::CameraController> camera(_camera.get());
  try {
    if (camera->focusPointSupported()) {
      co_await camera->setFocusPoint(point);
    }
    if (camera && camera->exposurePointSupported()) {
      co_await camera->setExposurePoint(point);
    }
  } catch (const CameraError&) {
    logging::passedOver(lcPlatform, "focusing the camera");
    if (self) {
      _showFocusMark = false;
      emit changed();
    }
    co_return;
  }
  // Unless a later tap has placed the mark anew meanwhile (its own timer
  // follows), or the camera went.
  if (self && _showFocusMark && _focusPoint == point) {
    _focusTimer->stop();
    _focusTimer->start();
  }
}

void CameraCaptureState::setZoom(qreal level) { logged(_setZoom(level), "zooming the camera"); }

QCoro::Task<void> CameraCaptureState::_setZoom(double level) {
  if (!_camera || _isCapturing) {
    co_return;
  }
  // The shown zoom changes at once, before the camera confirms it. A failure is only logged, and
  // the shown value stays.
  _zoom = level;
  emit changed();
  try {
    co_await _camera->setZoomLevel(level);
  } catch (const CameraError&) {
    logging::passedOver(lcPlatform, "zooming the camera");
  }
}

// This goes through setZoom, so it is ignored without a camera or while capturing.
void CameraCaptureState::resetZoom() { setZoom(_minZoom); }

void CameraCaptureState::pinchStarted() { _pinchStartZoom = _zoom; }

// Zoom scales from the value at the start of the pinch, not from the last update. For example, a
// start of 2.0 with scale 1.5 asks for 3.0, clamped to the range; updates with one pointer are
// ignored.
void CameraCaptureState::pinchUpdated(qreal scale, int pointers) {
  if (pointers < 2 || _isCapturing) {
    return;
  }
  setZoom(std::clamp(_pinchStartZoom * scale, _minZoom, _maxZoom));
}

// An unknown action returns without emitting changed.
void CameraCaptureState::chooseMenuAction(const QString& action) {
  if (action == QLatin1String("colour")) {
    _photoMode = PhotoMode::colour;
  } else if (action == QLatin1String("blackAndWhite")) {
    _photoMode = PhotoMode::blackAndWhite;
  } else if (action == QLatin1String("toggleGrid")) {
    _showGrid = !_showGrid;
  } else {
    return;
  }
  emit changed();
}

void CameraCaptureState::retake() {
  // The path is cleared before the file is deleted, and clearing it also lets initialise go ahead.
  const std::optional<QString> old = std::exchange(_capturedPath, std::nullopt);
  _showFocusMark = false;
  emit changed();
  if (old) {
    deleteTemporaryCapture(*old);
  }
  initialise();
}

// Emits at most once per photo; a repeat call, or a call with no photo, does nothing. _photoUsed
// also stops the destructor from deleting the file.
void CameraCaptureState::usePhoto() {
  if (!_capturedPath || _photoUsed) {
    return;
  }
  _photoUsed = true;
  emit photoUsed(*_capturedPath);
}
