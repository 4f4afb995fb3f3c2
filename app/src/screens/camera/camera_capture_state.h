// The camera page's state and what it does: opening the camera (and again
// when the application comes back to the foreground), zoom, flash, the focus
// point, the capture with its photo mode, the review, and the disposal that
// releases the camera and deletes a photo nobody took. The page's QML shows
// it; every change is one `changed` notification.
//
// Everything runs on the event loop. An initialisation never overlaps
// another and waits until the previous camera is released; a capture keeps
// zoom, flash, focus and a second capture from running; after every wait the
// state checks that it still exists, that the application is in the
// foreground and that no photo is under review before it uses what it got.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include "services/camera/camera.h"
#include "shared/completion.h"

class CameraPlatform;
class QVariantAnimation;

namespace camera_capture {

enum class PhotoMode { colour, blackAndWhite };
enum class FlashSetting { automatic, on, off };

struct PhotoModeInfo {
  const char* name;         // in QML: "colour", "blackAndWhite"
  const char* label;        // shown: "Colour", "Black & White"
  const char* channelMode;  // for the photo-processing channel: "colour", "black_and_white"
};
const PhotoModeInfo& info(PhotoMode mode);

struct FlashSettingInfo {
  const char* name;   // in QML: "auto", "on", "off"
  const char* label;  // shown: "Auto", "On", "Off"
  camera::FlashMode mode;
};
const FlashSettingInfo& info(FlashSetting setting);
// The cycle: Auto, On, Off, Auto.
FlashSetting nextFlashSetting(FlashSetting setting);

// The white capture flash at `v` (0 to 1) of its 420 ms.
double captureFlashOpacity(double v);

}  // namespace camera_capture

class CameraCaptureState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // The open camera's controller, or null.
  Q_PROPERTY(QObject* camera READ camera NOTIFY changed)
  // The message shown instead of the preview; empty for none.
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  // The photo under review; empty for none.
  Q_PROPERTY(QString capturedPath READ capturedPath NOTIFY changed)
  Q_PROPERTY(QUrl capturedUrl READ capturedUrl NOTIFY changed)
  Q_PROPERTY(bool capturing READ capturing NOTIFY changed)
  Q_PROPERTY(bool paused READ paused NOTIFY changed)
  Q_PROPERTY(qreal minZoom READ minZoom NOTIFY changed)
  Q_PROPERTY(qreal maxZoom READ maxZoom NOTIFY changed)
  Q_PROPERTY(qreal zoom READ zoom NOTIFY changed)
  Q_PROPERTY(bool zoomed READ zoomed NOTIFY changed)
  // "Reset zoom · 2.5×"
  Q_PROPERTY(QString resetZoomLabel READ resetZoomLabel NOTIFY changed)
  // "colour" or "blackAndWhite", and its label.
  Q_PROPERTY(QString photoMode READ photoMode NOTIFY changed)
  Q_PROPERTY(QString photoModeLabel READ photoModeLabel NOTIFY changed)
  // "auto", "on" or "off", and its label.
  Q_PROPERTY(QString flashSetting READ flashSetting NOTIFY changed)
  Q_PROPERTY(QString flashLabel READ flashLabel NOTIFY changed)
  Q_PROPERTY(bool flashAvailable READ flashAvailable NOTIFY changed)
  Q_PROPERTY(bool showGrid READ showGrid NOTIFY changed)
  // Normalised to 0..1 from the top left.
  Q_PROPERTY(QPointF focusPoint READ focusPoint NOTIFY changed)
  Q_PROPERTY(bool showFocusMark READ showFocusMark NOTIFY changed)
  Q_PROPERTY(qreal captureFlashOpacity READ captureFlashOpacity NOTIFY captureFlashChanged)
  // The screen's orientation, as the page is shaped; the system bars follow it.
  Q_PROPERTY(bool landscape READ landscape WRITE setLandscape NOTIFY landscapeChanged)

 public:
  explicit CameraCaptureState(QObject* parent = nullptr);
  // Disposal: releases the camera, deletes the photo under review unless it
  // was used, and gives the system bars back.
  ~CameraCaptureState() override;

  void classBegin() override {}
  // The state is initialised: it watches the application's lifecycle and
  // opens the camera.
  void componentComplete() override;

  QObject* camera() const;
  QString errorMessage() const { return _errorMessage.value_or(QString()); }
  QString capturedPath() const { return _capturedPath.value_or(QString()); }
  QUrl capturedUrl() const;
  bool capturing() const { return _isCapturing; }
  bool paused() const { return _isPaused; }
  qreal minZoom() const { return _minZoom; }
  qreal maxZoom() const { return _maxZoom; }
  qreal zoom() const { return _zoom; }
  bool zoomed() const;
  QString resetZoomLabel() const;
  QString photoMode() const { return QString::fromLatin1(camera_capture::info(_photoMode).name); }
  QString photoModeLabel() const { return QString::fromUtf8(camera_capture::info(_photoMode).label); }
  QString flashSetting() const { return QString::fromLatin1(camera_capture::info(_flashSetting).name); }
  QString flashLabel() const { return QString::fromLatin1(camera_capture::info(_flashSetting).label); }
  bool flashAvailable() const { return _flashAvailable; }
  bool showGrid() const { return _showGrid; }
  QPointF focusPoint() const { return _focusPoint.value_or(QPointF()); }
  bool showFocusMark() const { return _showFocusMark; }
  qreal captureFlashOpacity() const;
  bool landscape() const { return _screenLandscape; }
  void setLandscape(bool landscape);

  // Opens the camera unless it is open, opening or paused, or a photo is
  // under review ("Try again" and a retake run it too).
  Q_INVOKABLE void initialise();
  // The shutter.
  Q_INVOKABLE void capture();
  Q_INVOKABLE void cycleFlashMode();
  // A tap at (x, y) on a preview of `width` by `height`.
  Q_INVOKABLE void focusCamera(qreal x, qreal y, qreal width, qreal height);
  Q_INVOKABLE void setZoom(qreal level);
  Q_INVOKABLE void resetZoom();
  Q_INVOKABLE void pinchStarted();
  // `scale` since the pinch began; updates with one pointer are ignored.
  Q_INVOKABLE void pinchUpdated(qreal scale, int pointers);
  // "colour", "blackAndWhite" or "toggleGrid".
  Q_INVOKABLE void chooseMenuAction(const QString& action);
  Q_INVOKABLE void retake();
  // Hands the photo under review to the caller (photoUsed).
  Q_INVOKABLE void usePhoto();

 signals:
  void changed();
  void landscapeChanged();
  void captureFlashChanged();
  // The focus mark stands at a new point: its shrink starts anew.
  void focusMarkPlaced();
  void snack(const QString& text);
  // The page closes with the photo at `path`, which the caller now owns.
  void photoUsed(const QString& path);

 private:
  QCoro::Task<void> _initialise();
  QCoro::Task<void> _capture();
  QCoro::Task<void> _cycleFlashMode();
  QCoro::Task<void> _focusCamera(QPointF point);
  QCoro::Task<void> _setZoom(double level);
  void _handleLifecycle(Qt::ApplicationState state);
  // Takes the open camera away and starts its release.
  void _releaseCamera();
  // Starts the release of `controller`; while `owner` lives, its next
  // initialisation waits until the release has ended.
  static void _release(const QPointer<CameraCaptureState>& owner, std::unique_ptr<camera::CameraController> controller);
  bool _canUseResult() const { return !_isPaused && !_capturedPath; }
  void _applySystemBars();

  CameraPlatform* _platform = nullptr;
  std::unique_ptr<camera::CameraController> _camera;
  std::optional<QString> _errorMessage;
  std::optional<QString> _capturedPath;
  bool _isCapturing = false;
  bool _isInitialising = false;
  bool _isPaused = false;
  bool _photoUsed = false;
  double _minZoom = 1.0;
  double _maxZoom = 1.0;
  double _zoom = 1.0;
  double _pinchStartZoom = 1.0;
  camera_capture::PhotoMode _photoMode = camera_capture::PhotoMode::colour;
  camera_capture::FlashSetting _flashSetting = camera_capture::FlashSetting::automatic;
  bool _flashAvailable = false;
  bool _showGrid = true;
  std::optional<QPointF> _focusPoint;
  bool _showFocusMark = false;
  bool _screenLandscape = false;
  // The orientation last applied to the system bars (landscape or not).
  std::optional<bool> _orientation;
  std::optional<Completion<bool>> _pendingDisposal;
  // Both timed by the animation clock: the focus timer is an animation that
  // holds a value (a pause would run on a timer of its own).
  QVariantAnimation* _focusTimer = nullptr;
  QVariantAnimation* _captureEffectController = nullptr;
};
