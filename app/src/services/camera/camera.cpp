/*
 * Defines the landscape test and the camera error, whose message is its description when given and
 * its code otherwise.
 */
#include "services/camera/camera.h"

#include <utility>

namespace camera {

bool isLandscape(DeviceOrientation orientation) {
  return orientation == DeviceOrientation::turnedLeft || orientation == DeviceOrientation::turnedRight;
}

CameraError::CameraError(QString code, std::optional<QString> description)
    : AppError(description.value_or(code)), _code(std::move(code)), _description(std::move(description)) {}

}  // namespace camera
