// The camera page as the tests and the screens program meet it: a stand-in
// camera set up on the rig, the page opened as on Android from the
// send-source dialog or shown on its own, and its parts read back.
#pragma once

#include <QObject>
#include <QPointF>
#include <QString>

#include "services/camera/stand_in_camera.h"
#include "tests/screens/support/screen_rig.h"

class CameraPlatform;
class QQuickItem;

namespace screen_testing {

// The cameras of the pages opened on the rig from now: a stand-in with
// `setup`, its stills in the rig's folder and its scene held at one moment.
camera::StandInCameraSystem& standInCamera(ScreenRig& rig, camera::StandInSetup setup = {});
CameraPlatform& cameraPlatform(ScreenRig& rig);

// The main screen as on Android, a device tapped and "Camera" chosen; the
// page has come in.
void openCameraFromDialog(ScreenRig& rig);
// The page alone in the window, its photo processing on the rig's host;
// closed again as the screen that showed it lets it go.
void showCameraPage(ScreenRig& rig);
void closeCameraPage(ScreenRig& rig);
// Waits until the page is live (preview and controls).
bool waitUntilLive(ScreenRig& rig);

// The page's state object, and one of its properties.
QObject* cameraState(ScreenRig& rig);
QVariant cameraValue(ScreenRig& rig, const char* property);
// Calls one of the state's operations, as the page's controls do.
void invokeCamera(ScreenRig& rig, const char* operation);

// A tap on the preview at `at` of its width and height.
void tapPreview(ScreenRig& rig, QPointF at);
// The first item with this key that shows, or null.
QQuickItem* shownItem(ScreenRig& rig, const QString& key);
// The shutter pressed; waits until the review page shows its photo, without
// moving the animation clock.
void captureToReview(ScreenRig& rig);

}  // namespace screen_testing
