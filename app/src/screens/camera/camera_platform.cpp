/*
 * Keeps one CameraPlatform per QML engine: it is found among the engine's direct children or made
 * there, so it is deleted with the engine.
 */
#include "screens/camera/camera_platform.h"

#include <QQmlEngine>

#include "services/camera/stand_in_camera.h"

CameraPlatform::CameraPlatform(QObject* parent)
    : QObject(parent), _cameras(std::make_unique<camera::StandInCameraSystem>()) {}

CameraPlatform& CameraPlatform::of(QQmlEngine& engine) {
  auto* platform = engine.findChild<CameraPlatform*>(QString(), Qt::FindDirectChildrenOnly);
  if (platform == nullptr) {
    platform = new CameraPlatform(&engine);
  }
  return *platform;
}
