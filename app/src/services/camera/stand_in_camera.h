// This edition's camera: a stand-in that opens no device. Its preview is a
// moving scene it draws itself (zoom crops it, a front camera mirrors it),
// and a still is that scene's frame of the moment, written as a real JPEG
// into a folder of its own. Tests and the screens program set it up as the
// devices the camera page must cope with: no camera, only a front camera,
// access refused, a camera that fails to start, zoom or flash that cannot be
// set, no focus or exposure point, a capture that fails. It records what it
// was asked, and can hold a step until a test releases it.
#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "services/camera/camera.h"

namespace camera {

struct StandInSetup {
  // The cameras listed, in order.
  QList<CameraInfo> cameras = {{QStringLiteral("Stand-in back camera"), LensDirection::back},
                                      {QStringLiteral("Stand-in front camera"), LensDirection::front}};
  // Initialisation fails with this (access refused, a camera that does not start).
  std::optional<CameraError> initialiseError;
  double minZoom = 1.0;
  double maxZoom = 8.0;
  bool minZoomFails = false;
  bool maxZoomFails = false;
  bool setZoomFails = false;
  // Flash modes that setting fails for.
  QList<FlashMode> refusedFlashModes;
  bool focusPointSupported = true;
  bool exposurePointSupported = true;
  // Setting a focus or exposure point fails.
  bool focusFails = false;
  // Taking a picture fails with this.
  std::optional<CameraError> captureError;
  // Where stills go; empty: "camera" in the user's cache folder for Kestrovane.
  QString stillsFolder;
  // How the device is held; none: as the application's window is shaped.
  std::optional<DeviceOrientation> orientation;
  // The scene's moment in milliseconds; none: it moves with the clock.
  std::optional<qint64> sceneTime;
};

class StandInCameraSystem final : public CameraSystem {
 public:
  // Steps a test can hold: every call of a held step waits until released.
  enum class Step { initialise, dispose, capture };

  explicit StandInCameraSystem(StandInSetup setup = {});
  ~StandInCameraSystem() override;

  // Changes apply to the calls made afterwards.
  StandInSetup& setup();
  // What was asked, in order: "cameras", "create NAME (highest, audio off,
  // jpeg)", "initialise NAME", "zoom 2.5", "flash off|automatic|always",
  // "focus X,Y", "exposure X,Y" (two decimals), "picture", "dispose NAME".
  const QStringList& requests() const;
  void clearRequests();
  void hold(Step step);
  void release(Step step);
  // Controllers initialised and not yet disposed.
  int openControllers() const;

  QCoro::Task<QList<CameraInfo>> listCameras() override;
  std::unique_ptr<CameraController> createController(const CameraInfo& camera,
                                                     const ControllerOptions& options) override;

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace camera
