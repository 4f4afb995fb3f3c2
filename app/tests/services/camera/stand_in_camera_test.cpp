// The stand-in camera: its stills are real JPEG files of the shape the
// device is held in, each under a name of its own in a folder for the owner
// only; a failing capture writes nothing; a release waits for a still under
// way; and a held step waits until released.
#include "services/camera/stand_in_camera.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "embedding/testing/wait.h"
#include "tests/support/await.h"

namespace {

using camera::StandInCameraSystem;
using test_support::await;

std::unique_ptr<camera::CameraController> openCamera(StandInCameraSystem& cameras) {
  const QList<camera::CameraInfo> available = await(cameras.listCameras());
  auto controller = cameras.createController(available.first(), camera::ControllerOptions());
  await(controller->initialise());
  return controller;
}

TEST(StandInCamera, StillsAreJpegFilesOfTheHeldShapeEachUnderItsOwnName) {
  QTemporaryDir folder;
  const QString stills = folder.filePath(QStringLiteral("stills"));
  // A portrait and a landscape holding are both tried. Each gets its own camera system, and both
  // write into the same stills folder.
  for (const auto orientation : {camera::DeviceOrientation::upright, camera::DeviceOrientation::turnedLeft}) {
    StandInCameraSystem cameras({.stillsFolder = stills, .orientation = orientation});
    auto controller = openCamera(cameras);
    const QString first = await(controller->takePicture());
    const QString second = await(controller->takePicture());
    // Two shots in a row must get distinct paths, so a later still never replaces an earlier one.
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      // Only the first three bytes are read and compared with the start the message calls a JPEG.
      EXPECT_TRUE(file.read(3).startsWith("\xFF\xD8\xFF")) << "a JPEG";
      // Landscape holdings must give 1600 by 1200 pixels, portrait ones 1200 by 1600.
      EXPECT_EQ(QImage(path).size(), camera::isLandscape(orientation) ? QSize(1600, 1200) : QSize(1200, 1600));
    }
    await(controller->dispose());
  }
  // Once both systems have run, masking the group and other read and write bits off the folder's
  // permissions must leave nothing set.
  EXPECT_EQ(QFile::permissions(stills) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
}

TEST(StandInCamera, AFailingCaptureWritesNothing) {
  QTemporaryDir folder;
  StandInCameraSystem cameras({.captureError = camera::CameraError(QStringLiteral("captureFailed")),
                               .stillsFolder = folder.path()});
  auto controller = openCamera(cameras);
  // The configured capture error reaches the awaiting caller as a thrown CameraError, and the
  // folder is left empty.
  EXPECT_THROW(await(controller->takePicture()), camera::CameraError);
  EXPECT_TRUE(QDir(folder.path()).isEmpty());
}

TEST(StandInCamera, AReleaseWaitsForTheStillUnderWay) {
  QTemporaryDir folder;
  StandInCameraSystem cameras({.stillsFolder = folder.path()});
  auto controller = openCamera(cameras);
  // Holding the capture step keeps takePicture from finishing, so dispose is called while a still
  // is under way.
  cameras.hold(StandInCameraSystem::Step::capture);
  std::optional<QString> still;
  bool released = false;
  auto capture = [&]() -> QCoro::Task<void> {
    const QString taken = co_await controller->takePicture();
    still = taken;
  };
  auto release = [&]() -> QCoro::Task<void> {
    co_await controller->dispose();
    released = true;
  };
  QCoro::Task<void> capturing = capture();
  QCoro::Task<void> releasing = release();
  // For 200 ms the release must not finish, and the controller still counts as open.
  EXPECT_FALSE(embedding::testing::runUntil([&] { return released; }, std::chrono::milliseconds(200)));
  EXPECT_EQ(cameras.openControllers(), 1);
  // Letting the capture go lets both tasks end: the still's file exists and no controller is left
  // open.
  cameras.release(StandInCameraSystem::Step::capture);
  ASSERT_TRUE(embedding::testing::runUntil([&] { return released; }));
  ASSERT_TRUE(still.has_value());
  EXPECT_TRUE(QFile::exists(*still));
  EXPECT_EQ(cameras.openControllers(), 0);
}

}  // namespace
