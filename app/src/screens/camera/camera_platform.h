// What the camera page uses of the platform, one set per QML engine: the
// cameras (this edition's stand-in unless a test gives others), the system
// bars and haptic feedback, and the messenger that reaches the host's
// photo-processing channel (none until the application sets it).
#pragma once

#include <memory>

#include <QObject>

#include "embedding/messenger.h"
#include "services/camera/camera.h"
#include "services/system_ui/system_ui.h"

class QQmlEngine;

class CameraPlatform : public QObject {
  Q_OBJECT

 public:
  // The engine's, made with it on first use.
  static CameraPlatform& of(QQmlEngine& engine);

  camera::CameraSystem& cameras() { return *_cameras; }
  void setCameras(std::unique_ptr<camera::CameraSystem> cameras) { _cameras = std::move(cameras); }
  system_ui::SystemUi& systemUi() { return _systemUi; }
  embedding::BinaryMessenger* messenger() const { return _messenger; }
  // It must outlive the engine, or be unset first.
  void setMessenger(embedding::BinaryMessenger* messenger) { _messenger = messenger; }

 private:
  explicit CameraPlatform(QObject* parent);

  std::unique_ptr<camera::CameraSystem> _cameras;
  system_ui::SystemUi _systemUi;
  embedding::BinaryMessenger* _messenger = nullptr;
};
