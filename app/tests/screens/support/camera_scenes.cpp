#include "tests/screens/support/camera_scenes.h"

#include <chrono>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include "embedding/testing/wait.h"
#include "screens/camera/camera_platform.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/scenes.h"

namespace screen_testing {

// An empty stillsFolder becomes the rig folder's "camera" directory, and a sceneTime that tests
// false becomes 21'000. The platform takes ownership of the system, so the returned reference
// lives only as long as the platform keeps it.
camera::StandInCameraSystem& standInCamera(ScreenRig& rig, camera::StandInSetup setup) {
  if (setup.stillsFolder.isEmpty()) setup.stillsFolder = rig.fixture().folder.filePath(QStringLiteral("camera"));
  if (!setup.sceneTime) setup.sceneTime = 21'000;
  auto cameras = std::make_unique<camera::StandInCameraSystem>(std::move(setup));
  camera::StandInCameraSystem& standIn = *cameras;
  cameraPlatform(rig).setCameras(std::move(cameras));
  return standIn;
}

CameraPlatform& cameraPlatform(ScreenRig& rig) { return CameraPlatform::of(rig.engine()); }

void openCameraFromDialog(ScreenRig& rig) {
  // Lingering start first, so the controller exists before the Android platform is set and the
  // peer is announced. The wait for exactly one peer ensures the "qa-device-pixel" tile exists
  // before it is clicked.
  startLingering(rig);
  rig.setPlatform(QStringLiteral("android"));
  announce(rig, QStringLiteral("pixel"), QStringLiteral("Pixel 8"), QStringLiteral("android"));
  rig.waitFor([&rig] { return rig.controller().peers().size() == 1; });
  rig.click(QStringLiteral("qa-device-pixel"));
  rig.settle();
  rig.click(QStringLiteral("send-source-camera"));
  EXPECT_TRUE(rig.waitFor([&rig] { return rig.showing(QStringLiteral("camera-capture-screen")); }));
  rig.settle();
}

void showCameraPage(ScreenRig& rig) {
  // The messenger is set before the Loader is created, so the page's photo processing goes through
  // the fixture's app messenger from its first use.
  cameraPlatform(rig).setMessenger(&rig.fixture().messengers.app());
  rig.show(QStringLiteral("Loader { objectName: \"qa-camera-host\"; width: parent ? parent.width : 0;"
                          " height: parent ? parent.height : 0; sourceComponent: CameraCaptureScreen {} }"));
  rig.settle();
}

void closeCameraPage(ScreenRig& rig) {
  rig.find(QStringLiteral("qa-camera-host"))->setProperty("active", false);
  // Deactivating the Loader only schedules deletion of the page. Delivering the posted
  // DeferredDelete events destroys it now, before the next frame is awaited.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  rig.waitForFrame();
}

bool waitUntilLive(ScreenRig& rig) {
  const bool live = rig.waitFor([&rig] { return rig.showing(QStringLiteral("qa-camera-live")); });
  rig.waitForFrame();
  return live;
}

QObject* cameraState(ScreenRig& rig) {
  QQuickItem* page = rig.find(QStringLiteral("camera-capture-screen"));
  return page ? page->findChild<QObject*>(QStringLiteral("qa-camera-state")) : nullptr;
}

QVariant cameraValue(ScreenRig& rig, const char* property) {
  QObject* state = cameraState(rig);
  return state ? state->property(property) : QVariant();
}

void invokeCamera(ScreenRig& rig, const char* operation) {
  QObject* state = cameraState(rig);
  // Fails when the page or its state object is absent, or when invokeMethod finds no invokable of
  // that name.
  if (!state || !QMetaObject::invokeMethod(state, operation)) ADD_FAILURE() << "no camera operation " << operation;
}

void tapPreview(ScreenRig& rig, QPointF at) {
  QQuickItem* area = rig.find(QStringLiteral("qa-camera-focus-area"));
  ASSERT_NE(area, nullptr);
  rig.waitForFrame();
  // `at` is a fraction of the area: on a 400×300 area, (0.5, 0.25) becomes (200, 75) in item
  // coordinates, which is then mapped to the scene to get the window point clicked.
  const QPointF point = area->mapToScene(QPointF(at.x() * area->width(), at.y() * area->height()));
  QTest::mouseClick(&rig.window(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
}

QQuickItem* shownItem(ScreenRig& rig, const QString& key) {
  for (QQuickItem* item : rig.findAll(key)) {
    if (ScreenRig::showing(item)) return item;
  }
  return nullptr;
}

void captureToReview(ScreenRig& rig) {
  rig.click(shownItem(rig, QStringLiteral("camera-shutter")));
  // The animation clock stands still meanwhile: the capture flash is where
  // it was when the review opened, whatever the photo took to load.
  EXPECT_TRUE(embedding::testing::runUntil(
      [&rig] {
        QQuickItem* image = rig.find(QStringLiteral("qa-camera-review-image"));
        return image && image->property("status").toInt() == 1 /* Ready */;
      },
      std::chrono::seconds(10)));
  rig.waitForFrame();
}

}  // namespace screen_testing
