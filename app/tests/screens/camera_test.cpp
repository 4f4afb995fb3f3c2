// The camera page on the stand-in camera: which camera it opens and what it
// says when it cannot; the lifecycle that closes and reopens the camera with
// its settings; zoom, flash and focus; the photo modes with the host's
// photo processing; the capture, the review and what becomes of the photo;
// the system bars; where the controls stand; and the way in from the Nearby
// section as on Android.
#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QGuiApplication>
#include <QImage>
#include <QPointingDevice>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "controllers/kestrovane_controller.h"
#include "embedding/method_channel.h"
#include "embedding/photo_processing_channel.h"
#include "embedding/platform_channel.h"
#include "screens/camera/camera_platform.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/support/camera_scenes.h"
#include "tests/screens/support/scenes.h"
#include "tests/screens/support/screen_rig.h"
#include "tests/screens/support/section_setup.h"
#include "tests/support/fake_platform_host.h"

namespace {

using camera::CameraError;
using camera::StandInSetup;
using Step = camera::StandInCameraSystem::Step;
using screen_testing::ScreenRig;
using screen_testing::cameraValue;
using screen_testing::shownItem;
using namespace std::chrono_literals;

const QString kBack = QStringLiteral("Stand-in back camera");

// The host's photo processing: answers each call with `answer`, and keeps
// the call and whether the review showed when it came.
struct PhotoProcessing {
  // An error answer is passed on with its code and message. Any other answer is a plain success
  // with no value.
  std::optional<embedding::MethodResponse> answer;  // none: the channel is not served
  // The argument map of each call, in order. The tests read its "mode" and "path" entries.
  std::vector<embedding::ValueMap> calls;
  // Overwritten on every call, so it holds the view at the last call. A false value shows that the
  // host ran before the review appeared.
  bool reviewShowedAtCall = false;
};

// The camera page alone in a window, on a stand-in camera.
class CameraPage : public ::testing::Test {
 protected:
  void open(const StandInSetup& setup = {}) {
    cameras = &screen_testing::standInCamera(rig, setup);
    screen_testing::showCameraPage(rig);
  }
  // Fails the test if the preview never goes live. Most tests start here so that requests logged
  // later come from what the test does.
  void openLive(const StandInSetup& setup = {}) {
    open(setup);
    ASSERT_TRUE(screen_testing::waitUntilLive(rig));
  }

  // Reads from the page's camera state object. A missing property converts to an empty string,
  // false or zero.
  QString text(const char* property) { return cameraValue(rig, property).toString(); }
  bool flag(const char* property) { return cameraValue(rig, property).toBool(); }
  qreal number(const char* property) { return cameraValue(rig, property).toReal(); }
  // The target for direct invokeMethod calls that drive the state without gestures, such as
  // setZoom, pinchUpdated and focusCamera.
  QObject* state() { return screen_testing::cameraState(rig); }
  // The request log is a list of strings matched exactly, so "zoom 2.5" does not match "zoom
  // 2.50".
  bool requested(const QString& request) const { return cameras->requests().contains(request); }
  // Counts repeats, which tells a reopened camera (two "initialise" entries) from one left open
  // (one entry).
  int requestCount(const QString& request) const { return cameras->requests().count(request); }
  // Returns an empty list when the item is not shown, so a hidden button never equals an expected
  // label.
  QStringList texts(const QString& key) {
    QQuickItem* item = shownItem(rig, key);
    return item ? screen_testing::textsIn(item) : QStringList();
  }
  // The key goes into the failure message, so a missing control is named.
  void click(const QString& key) {
    QQuickItem* item = shownItem(rig, key);
    ASSERT_NE(item, nullptr) << key.toStdString();
    rig.click(item);
  }
  // Waits a frame so bindings that depend on zoom, such as the reset button and its label, have
  // updated before the test checks them.
  void setZoom(qreal level) {
    QMetaObject::invokeMethod(state(), "setZoom", Q_ARG(qreal, level));
    rig.waitForFrame();
  }
  // The application as the platform reports it.
  void lifecycle(Qt::ApplicationState applicationState) {
    // The signal is emitted on the application object itself, as the platform would. The frame
    // wait lets the page close or reopen the camera before the checks.
    emit qGuiApp->applicationStateChanged(applicationState);
    rig.waitForFrame();
  }
  // The options menu must be open and settled before the mode item exists to be clicked. The item
  // key is "camera-mode-" plus the mode, e.g. "camera-mode-blackAndWhite".
  void chooseMode(const char* mode) {
    click(QStringLiteral("camera-options"));
    rig.settle();
    click(QStringLiteral("camera-mode-") + QLatin1String(mode));
    rig.settle();
  }
  // Goes through the shutter to the review and returns the path the page holds for the new photo.
  QString capture() {
    screen_testing::captureToReview(rig);
    return text("capturedPath");
  }
  // Passes only when the snack bar is visible and shows exactly this message. On failure the
  // expected message is printed.
  void waitForSnack(const QString& message) {
    EXPECT_TRUE(rig.waitFor([&] {
      QQuickItem* bar = rig.find(QStringLiteral("qa-snack-bar-text"));
      return bar && ScreenRig::showing(bar) && bar->property("text").toString() == message;
    })) << message.toStdString();
  }
  void closePage() { screen_testing::closeCameraPage(rig); }
  // A portrait phone-sized window. Tests resize it to switch orientation.
  ScreenRig rig{QSize(390, 844)};
  // Null until open or openLive runs, and every request helper dereferences it, so those helpers
  // must come after opening.
  camera::StandInCameraSystem* cameras = nullptr;
};

// ---- Opening

TEST(CameraSetUps, OpensTheFirstBackCameraElseTheFirstAtTheHighestPresetWithoutAudio) {
  struct Case {
    const char* name;
    QList<camera::CameraInfo> cameras;
    const char* opened;
  };
  // "Front then back" picks Back at index 1 over Front at index 0. With no back camera the first
  // is taken: Selfie when it is alone, USB when an external camera comes before a front one.
  const Case cases[] = {
      {"front then back",
       {{"Front", camera::LensDirection::front}, {"Back", camera::LensDirection::back}},
       "Back"},
      {"only a front camera", {{"Selfie", camera::LensDirection::front}}, "Selfie"},
      {"an external camera first", {{"USB", camera::LensDirection::external}, {"Front", camera::LensDirection::front}}, "USB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig page(QSize(390, 844));
    auto& standIn = screen_testing::standInCamera(page, {.cameras = c.cameras});
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    // The create request records the preset, audio and format. The log is printed on failure to
    // show what was requested instead.
    EXPECT_TRUE(standIn.requests().contains(QStringLiteral("create %1 (highest, audio off, jpeg)").arg(c.opened)))
        << standIn.requests().join(", ").toStdString();
    EXPECT_TRUE(standIn.requests().contains(QStringLiteral("initialise %1").arg(c.opened)));
    // Exactly one controller is open; opening twice would show as 2.
    EXPECT_EQ(standIn.openControllers(), 1);
  }
}

TEST(CameraSetUps, WhatKeepsTheCameraFromOpeningIsSaidWithTryAgain) {
  struct Case {
    const char* name;
    // Each case changes a default setup: either it removes the cameras or it makes initialisation
    // fail with a given error.
    std::function<void(StandInSetup&)> setUp;
    const char* message;
  };
  // An access-denied error gets its own message and ignores its description ("Denied."). An error
  // with no description falls back to a generic message. A description, as with "inUse", is shown
  // as it is.
  const Case cases[] = {
      {"no camera", [](StandInSetup& s) { s.cameras.clear(); }, "No camera is available."},
      {"access refused",
       [](StandInSetup& s) { s.initialiseError = CameraError(camera::kAccessDenied, QStringLiteral("Denied.")); },
       "Camera access is required to take a photo."},
      {"fails to start", [](StandInSetup& s) { s.initialiseError = CameraError(QStringLiteral("startFailed")); },
       "The camera could not be started."},
      {"fails with a description",
       [](StandInSetup& s) {
         s.initialiseError = CameraError(QStringLiteral("inUse"), QStringLiteral("The camera is in use."));
       },
       "The camera is in use."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig page(QSize(390, 844));
    StandInSetup setup;
    c.setUp(setup);
    auto& standIn = screen_testing::standInCamera(page, setup);
    screen_testing::showCameraPage(page);
    // "Try again" is the sign that opening has ended in failure. The error text is then checked,
    // and neither the live nor the starting view may show.
    ASSERT_TRUE(page.waitFor([&] { return page.showing(QStringLiteral("camera-try-again")); }));
    EXPECT_EQ(screen_testing::textOf(page, QStringLiteral("qa-camera-error")), c.message);
    EXPECT_FALSE(page.showing(QStringLiteral("qa-camera-live")));
    EXPECT_FALSE(page.showing(QStringLiteral("qa-camera-starting")));
    // A camera that failed is released.
    EXPECT_TRUE(page.waitFor([&] { return standIn.openControllers() == 0; }));
    // With no camera nothing was initialised, so a dispose is expected only after an initialise
    // was requested.
    if (standIn.requests().contains(QStringLiteral("initialise ") + kBack)) {
      EXPECT_TRUE(page.waitFor([&] { return standIn.requests().contains(QStringLiteral("dispose ") + kBack); }));
    }

    // Once the camera can open, "Try again" opens it.
    standIn.setup() = StandInSetup{.stillsFolder = standIn.setup().stillsFolder, .sceneTime = 0};
    page.click(QStringLiteral("camera-try-again"));
    EXPECT_TRUE(screen_testing::waitUntilLive(page));
    EXPECT_EQ(standIn.openControllers(), 1);
  }
}

// ---- The lifecycle

TEST_F(CameraPage, TheBackgroundClosesTheCameraAndTheForegroundOpensItWithTheSameSettings) {
  // Three settings are changed before going to the background: zoom 2.5, flash one click from Auto
  // to On, and the black-and-white mode.
  openLive();
  setZoom(2.5);
  click(QStringLiteral("camera-flash"));
  ASSERT_TRUE(rig.waitFor([&] { return text("flashLabel") == "On"; }));
  chooseMode("blackAndWhite");
  // Cleared so that the request check after hiding sees only what the background caused.
  cameras->clearRequests();

  // The starting view shows at once on hiding, and the one request sent is the dispose of the open
  // camera.
  lifecycle(Qt::ApplicationHidden);
  EXPECT_TRUE(rig.showing(QStringLiteral("qa-camera-starting")));
  EXPECT_FALSE(rig.showing(QStringLiteral("qa-camera-live")));
  EXPECT_TRUE(rig.waitFor([&] { return cameras->openControllers() == 0; }));
  EXPECT_EQ(cameras->requests(), QStringList{QStringLiteral("dispose ") + kBack});

  // On return a new controller is created and given the saved zoom and flash. The photo mode is
  // kept by the page and is read back from its state.
  lifecycle(Qt::ApplicationActive);
  ASSERT_TRUE(screen_testing::waitUntilLive(rig)) << cameras->requests().join(", ").toStdString();
  EXPECT_TRUE(requested(QStringLiteral("zoom 2.5"))) << cameras->requests().join(", ").toStdString();
  EXPECT_TRUE(requested(QStringLiteral("flash always")));
  EXPECT_EQ(text("photoMode"), "blackAndWhite");
  // The reset label shows the zoom to one decimal followed by "×".
  EXPECT_EQ(texts(QStringLiteral("camera-reset-zoom")), QStringList{QStringLiteral("Reset zoom · 2.5×")});
  EXPECT_EQ(texts(QStringLiteral("camera-flash")), QStringList{QStringLiteral("On")});
  EXPECT_EQ(cameras->openControllers(), 1);
}

// The held dispose stays pending until release, which lets the test return to the foreground while
// the old camera is still open.
TEST_F(CameraPage, TheNextCameraOpensOnlyOnceThePreviousIsReleased) {
  openLive();
  cameras->hold(Step::dispose);
  cameras->clearRequests();
  // Inactive alone is enough to close the camera, and Active follows at once.
  lifecycle(Qt::ApplicationInactive);
  lifecycle(Qt::ApplicationActive);
  // After 200 ms only the dispose is logged: no camera listing has started while the release is
  // pending.
  rig.advance(200ms);
  EXPECT_EQ(cameras->requests(), QStringList{QStringLiteral("dispose ") + kBack});
  EXPECT_FALSE(rig.showing(QStringLiteral("qa-camera-live")));

  cameras->release(Step::dispose);
  ASSERT_TRUE(screen_testing::waitUntilLive(rig));
  // The dispose comes first and the camera listing second, so the reopen starts only after the old
  // controller is gone.
  EXPECT_EQ(cameras->requests().mid(0, 2), (QStringList{QStringLiteral("dispose ") + kBack, QStringLiteral("cameras")}));
  EXPECT_EQ(cameras->openControllers(), 1);
}

TEST_F(CameraPage, ACameraThatOpensWhileInTheBackgroundIsReleasedAndOpenedAgainOnReturn) {
  StandInSetup setup;
  cameras = &screen_testing::standInCamera(rig, setup);
  // Holding initialise keeps the first open in flight, so the page can go to the background while
  // the camera is still opening.
  cameras->hold(Step::initialise);
  screen_testing::showCameraPage(rig);
  ASSERT_TRUE(rig.waitFor([&] { return requested(QStringLiteral("initialise ") + kBack); }));
  // Dispose is held before initialise is released, so the camera that finishes opening in the
  // background is released and stays pending.
  lifecycle(Qt::ApplicationHidden);
  cameras->hold(Step::dispose);
  cameras->release(Step::initialise);
  EXPECT_TRUE(rig.waitFor([&] { return requested(QStringLiteral("dispose ") + kBack); }));
  // The camera that opened late must not show a preview.
  rig.advance(100ms);
  EXPECT_FALSE(rig.showing(QStringLiteral("qa-camera-live")));

  // Back while that camera is still being released: the next one waits.
  lifecycle(Qt::ApplicationActive);
  // After 200 ms there is still only the first "cameras" listing: the foreground waits for the
  // pending dispose.
  rig.advance(200ms);
  EXPECT_EQ(requestCount(QStringLiteral("cameras")), 1);
  cameras->release(Step::dispose);
  ASSERT_TRUE(screen_testing::waitUntilLive(rig));
  // Two initialise requests, one from each open, and only one controller left open.
  EXPECT_EQ(requestCount(QStringLiteral("initialise ") + kBack), 2);
  EXPECT_EQ(cameras->openControllers(), 1);
}

// ---- Zoom, flash and focus

TEST_F(CameraPage, APinchZoomsAndTheResetButtonTakesItBack) {
  openLive();
  // At zoom 1 the reset button is hidden.
  EXPECT_FALSE(rig.showing(QStringLiteral("camera-reset-zoom")));

  // Two fingers spreading from 100 apart to 250 apart zoom in.
  QPointingDevice* touch = QTest::createTouchDevice();
  QQuickItem* area = rig.find(QStringLiteral("qa-camera-focus-area"));
  const QPoint centre = area->mapToScene(QPointF(area->width() / 2, area->height() / 2)).toPoint();
  QTest::touchEvent(&rig.window(), touch).press(0, centre - QPoint(50, 0)).press(1, centre + QPoint(50, 0));
  for (int step = 1; step <= 15; ++step) {
    const int half = 50 + step * 5;
    QTest::touchEvent(&rig.window(), touch).move(0, centre - QPoint(half, 0)).move(1, centre + QPoint(half, 0));
    // Without a frame between moves, they would not be delivered as separate steps.
    rig.waitForFrame();  // moves are delivered a frame at a time
  }
  QTest::touchEvent(&rig.window(), touch).release(0, centre - QPoint(125, 0)).release(1, centre + QPoint(125, 0));
  rig.waitForFrame();
  // The request string is built from the same number the state reports, so the value sent to the
  // camera matches the state exactly.
  const qreal pinched = number("zoom");
  EXPECT_GT(pinched, 1.2);
  EXPECT_TRUE(requested(QStringLiteral("zoom ") + QString::number(pinched)));
  // The label rounds the pinched zoom to one decimal, so a zoom of 2.47 reads "2.5×".
  EXPECT_EQ(texts(QStringLiteral("camera-reset-zoom")),
            QStringList{QStringLiteral("Reset zoom · %1×").arg(pinched, 0, 'f', 1)});

  // A pinch scales the zoom it began at; one finger moving is no pinch, and
  // a pinch past the range stops at its end.
  setZoom(1);
  QMetaObject::invokeMethod(state(), "pinchStarted");
  QMetaObject::invokeMethod(state(), "pinchUpdated", Q_ARG(qreal, 2.5), Q_ARG(int, 2));
  rig.waitForFrame();
  EXPECT_EQ(texts(QStringLiteral("camera-reset-zoom")), QStringList{QStringLiteral("Reset zoom · 2.5×")});
  // With one point the update is ignored and the zoom stays at 2.5.
  QMetaObject::invokeMethod(state(), "pinchUpdated", Q_ARG(qreal, 3.0), Q_ARG(int, 1));
  EXPECT_EQ(number("zoom"), 2.5);
  // A scale of 20 from a start of 1 stops at 8, the end of this camera's range.
  QMetaObject::invokeMethod(state(), "pinchUpdated", Q_ARG(qreal, 20.0), Q_ARG(int, 2));
  EXPECT_EQ(number("zoom"), 8.0);
  // Sets the zoom back to 2.5 so the reset below has a change to make.
  QMetaObject::invokeMethod(state(), "pinchUpdated", Q_ARG(qreal, 2.5), Q_ARG(int, 2));

  cameras->clearRequests();
  click(QStringLiteral("camera-reset-zoom"));
  // The reset sends "zoom 1" to the camera, sets the state to 1 and hides the button.
  ASSERT_TRUE(rig.waitFor([&] { return requested(QStringLiteral("zoom 1")); }));
  rig.waitForFrame();
  EXPECT_EQ(number("zoom"), 1.0);
  EXPECT_FALSE(rig.showing(QStringLiteral("camera-reset-zoom")));
}

// Any of the three failures leaves the minimum equal to the maximum, so a pinch of 2.5 keeps the
// zoom at 1 and no reset button appears.
TEST(CameraSetUps, AZoomThatCannotBeReadOrSetStaysFixed) {
  struct Case {
    const char* name;
    std::function<void(StandInSetup&)> setUp;
  };
  const Case cases[] = {
      {"minimum unreadable", [](StandInSetup& s) { s.minZoomFails = true; }},
      {"maximum unreadable", [](StandInSetup& s) { s.maxZoomFails = true; }},
      {"zoom cannot be set", [](StandInSetup& s) { s.setZoomFails = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig page(QSize(390, 844));
    StandInSetup setup;
    c.setUp(setup);
    screen_testing::standInCamera(page, setup);
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    QObject* pageState = screen_testing::cameraState(page);
    EXPECT_EQ(pageState->property("minZoom").toReal(), pageState->property("maxZoom").toReal());
    QMetaObject::invokeMethod(pageState, "pinchStarted");
    QMetaObject::invokeMethod(pageState, "pinchUpdated", Q_ARG(qreal, 2.5), Q_ARG(int, 2));
    page.waitForFrame();
    EXPECT_EQ(pageState->property("zoom").toReal(), 1.0);
    EXPECT_FALSE(page.showing(QStringLiteral("camera-reset-zoom")));
  }
}

TEST_F(CameraPage, TheFlashCyclesAutoOnOffAuto) {
  openLive();
  EXPECT_EQ(texts(QStringLiteral("camera-flash")), QStringList{QStringLiteral("Auto")});
  // The label the button should show after each click, and the one request that click should send.
  struct Step {
    const char* label;
    const char* request;
  };
  // From the starting Auto, the clicks go On (always), Off (off) and back to Auto (automatic).
  // Each click sends exactly one request.
  for (const Step step : {Step{"On", "flash always"}, Step{"Off", "flash off"}, Step{"Auto", "flash automatic"}}) {
    SCOPED_TRACE(step.label);
    cameras->clearRequests();
    click(QStringLiteral("camera-flash"));
    ASSERT_TRUE(rig.waitFor([&] { return text("flashLabel") == step.label; }));
    rig.waitForFrame();
    EXPECT_EQ(texts(QStringLiteral("camera-flash")), QStringList{QString::fromLatin1(step.label)});
    EXPECT_EQ(cameras->requests(), QStringList{QString::fromLatin1(step.request)});
  }

  // A setting the camera refuses is not taken.
  cameras->setup().refusedFlashModes = {camera::FlashMode::always};
  click(QStringLiteral("camera-flash"));
  waitForSnack(QStringLiteral("That flash mode is not available."));
  EXPECT_EQ(text("flashLabel"), "Auto");
}

// If automatic is refused at start, the page sends "flash off" and offers the button labelled Off.
// If off is refused too, the button is hidden and the label still reads Off.
TEST(CameraSetUps, AFlashThatCannotBeSetFallsBackToOffOrIsNotOffered) {
  struct Case {
    QList<camera::FlashMode> refused;
    bool offered;
    const char* label;
  };
  for (const Case& c : {Case{{camera::FlashMode::automatic}, true, "Off"},
                        Case{{camera::FlashMode::automatic, camera::FlashMode::off}, false, "Off"}}) {
    // The number of refused modes tells the two cases apart in a failure.
    SCOPED_TRACE(c.refused.size());
    ScreenRig page(QSize(390, 844));
    auto& standIn = screen_testing::standInCamera(page, {.refusedFlashModes = c.refused});
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    EXPECT_TRUE(standIn.requests().contains(QStringLiteral("flash off")));
    EXPECT_EQ(page.showing(QStringLiteral("camera-flash")), c.offered);
    EXPECT_EQ(screen_testing::cameraValue(page, "flashLabel").toString(), c.label);
  }
}

TEST_F(CameraPage, ATapFocusesAtItsPointClampedAndTheMarkGoesAfterOnePointThreeSeconds) {
  openLive();
  QQuickItem* area = rig.find(QStringLiteral("qa-camera-focus-area"));
  cameras->clearRequests();
  // A tap in the far corner should give a point just inside 1.0 on both axes. Two requests are
  // expected: focus first, then exposure.
  screen_testing::tapPreview(rig, QPointF(0.998, 0.998));  // the last pixels
  ASSERT_TRUE(rig.waitFor([&] { return cameras->requests().size() == 2; }));
  const QPointF point = cameraValue(rig, "focusPoint").toPointF();
  EXPECT_GE(point.x(), 0.99);
  EXPECT_LE(point.x(), 1.0);
  EXPECT_GE(point.y(), 0.99);
  EXPECT_LE(point.y(), 1.0);
  EXPECT_TRUE(cameras->requests().first().startsWith(QStringLiteral("focus ")));
  EXPECT_TRUE(cameras->requests().last().startsWith(QStringLiteral("exposure ")));
  rig.waitForFrame();
  QQuickItem* mark = rig.find(QStringLiteral("qa-camera-focus-mark"));
  EXPECT_TRUE(ScreenRig::showing(mark));
  // The mark stays inside the preview at its corner.
  EXPECT_NEAR(mark->x() + mark->width(), area->width(), 3);
  EXPECT_NEAR(mark->y() + mark->height(), area->height(), 3);

  // The mark still shows at 1200 ms and is gone by 1450 ms.
  rig.advance(1200ms);
  EXPECT_TRUE(flag("showFocusMark"));
  rig.advance(250ms);
  EXPECT_FALSE(flag("showFocusMark"));
  EXPECT_FALSE(ScreenRig::showing(mark));

  // A point from outside the preview is clamped to its edges.
  cameras->clearRequests();
  // Takes x, y, width and height in pixels. x = −30 gives 0 and y = height + 40 gives 1, so both
  // requests read 0.00,1.00, with coordinates to two decimals.
  QMetaObject::invokeMethod(state(), "focusCamera", Q_ARG(qreal, -30), Q_ARG(qreal, area->height() + 40),
                            Q_ARG(qreal, area->width()), Q_ARG(qreal, area->height()));
  ASSERT_TRUE(rig.waitFor([&] { return cameras->requests().size() == 2; }));
  EXPECT_EQ(cameras->requests(), (QStringList{QStringLiteral("focus 0.00,1.00"), QStringLiteral("exposure 0.00,1.00")}));
}

TEST(CameraSetUps, FocusAndExposureAsTheCameraSupportsThem) {
  struct Case {
    const char* name;
    StandInSetup setup;
    QStringList requests;
    // Whether the focus mark still shows 100 ms after the tap.
    bool markStays;
  };
  // With neither point supported nothing is sent and no mark shows. With exposure only, just the
  // exposure is sent and the mark shows. When focus fails, the focus request is logged but no
  // exposure follows and no mark shows.
  const Case cases[] = {
      {"neither point", {.focusPointSupported = false, .exposurePointSupported = false}, {}, false},
      {"exposure only", {.focusPointSupported = false}, {"exposure 0.50,0.50"}, true},
      {"setting fails", {.focusFails = true}, {"focus 0.50,0.50"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig page(QSize(390, 844));
    auto& standIn = screen_testing::standInCamera(page, c.setup);
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    standIn.clearRequests();
    screen_testing::tapPreview(page, QPointF(0.5, 0.5));
    // 100 ms lets the requests complete while staying well inside the mark's 1.3 s lifetime.
    page.advance(100ms);
    EXPECT_EQ(standIn.requests(), c.requests);
    EXPECT_EQ(screen_testing::cameraValue(page, "showFocusMark").toBool(), c.markStays);
  }
}

// ---- Photo modes and the capture

// Pixels of the preview that are not grey, below the controls and above the shutter.
int colouredPixels(ScreenRig& rig) {
  // Skips the top 60 px and the bottom 120 px of the area, which hold the controls and the
  // shutter.
  QQuickItem* area = rig.find(QStringLiteral("qa-camera-area"));
  const QImage image = rig.grab();
  const QRectF box = area->mapRectToScene(QRectF(0, 60, area->width(), area->height() - 180));
  int coloured = 0;
  // Samples every 7th pixel in both directions. A sample counts as coloured when any two channels
  // differ by more than 2. For example (120,121,122) is grey and (120,130,120) is coloured.
  for (int y = int(box.top()); y < int(box.bottom()); y += 7) {
    for (int x = int(box.left()); x < int(box.right()); x += 7) {
      const QColor c = image.pixelColor(x, y);
      if (std::max({std::abs(c.red() - c.green()), std::abs(c.green() - c.blue()), std::abs(c.red() - c.blue())}) > 2) {
        ++coloured;
      }
    }
  }
  return coloured;
}

TEST_F(CameraPage, BlackAndWhiteTurnsThePreviewGreyAtOnce) {
  openLive();
  // More than 500 coloured samples in colour mode. Zero after one frame in black and white shows
  // the preview turns grey without waiting for a capture.
  EXPECT_GT(colouredPixels(rig), 500);
  chooseMode("blackAndWhite");
  rig.waitForFrame();
  EXPECT_EQ(colouredPixels(rig), 0);
  chooseMode("colour");
  rig.waitForFrame();
  EXPECT_GT(colouredPixels(rig), 500);
}

TEST(CameraSetUps, APhotoModeIsAppliedByTheHostBeforeTheReview) {
  struct Case {
    const char* name;
    const char* mode;
    // The host's answer, or none for a channel left unanswered.
    std::optional<embedding::MethodResponse> answer;
    bool reviewed;
    const char* snack;
  };
  // Colour makes no host call and goes to the review. A success in black and white goes to the
  // review. A platform error and an unserved channel each keep the camera live and show different
  // snacks.
  const Case cases[] = {
      {"colour: no call", "colour", embedding::MethodResponse::success(), true, nullptr},
      {"applied", "blackAndWhite", embedding::MethodResponse::success(), true, nullptr},
      {"a platform error", "blackAndWhite", embedding::MethodResponse::error("photo_error", "Could not convert."), false,
       "The selected photo mode could not be applied."},
      // As this edition's host: a call left unanswered is answered "not
      // implemented", as a channel nobody serves.
      {"not served", "blackAndWhite", std::nullopt, false, "The photo could not be captured."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenRig page(QSize(390, 844));
    auto& standIn = screen_testing::standInCamera(page);
    PhotoProcessing processing{.answer = c.answer};
    embedding::MethodChannel channel(page.fixture().messengers.host(), photo_processing_channel::kName);
    // The handler captures by reference, so it records into this case's processing. It notes
    // whether the review was already showing when the call arrived.
    channel.setMethodCallHandler([&](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
      processing.calls.push_back(*call.arguments.get<embedding::ValueMap>());
      processing.reviewShowedAtCall = page.showing(QStringLiteral("camera-photo-review"));
      if (!processing.answer) return;
      if (processing.answer->isError()) return result->error(processing.answer->errorCode, processing.answer->errorMessage);
      result->success();
    });
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    // Chooses black and white through the options menu, as chooseMode does on the fixture's page.
    if (QString(c.mode) != "colour") {
      page.click(shownItem(page, QStringLiteral("camera-options")));
      page.settle();
      page.click(QStringLiteral("camera-mode-blackAndWhite"));
      page.settle();
    }
    page.click(shownItem(page, QStringLiteral("camera-shutter")));
    // Waits for the picture request and then for capturing to end, so the host's answer has been
    // handled before the checks.
    ASSERT_TRUE(page.waitFor([&] { return standIn.requests().contains(QStringLiteral("picture")); }));
    ASSERT_TRUE(page.waitFor([&] { return !screen_testing::cameraValue(page, "capturing").toBool(); }));
    page.waitForFrame();

    if (QString(c.mode) == "colour") {
      EXPECT_TRUE(processing.calls.empty());
    } else {
      ASSERT_EQ(processing.calls.size(), 1u);
      const embedding::ValueMap& arguments = processing.calls.front();
      // The mode goes to the host as "black_and_white", with the path of the JPEG just taken.
      EXPECT_EQ(*arguments.at("mode").get<std::string>(), "black_and_white");
      EXPECT_TRUE(arguments.at("path").get<std::string>()->ends_with(".jpg"));
      EXPECT_FALSE(processing.reviewShowedAtCall);
    }
    EXPECT_EQ(page.showing(QStringLiteral("camera-photo-review")), c.reviewed);
    // The stills folder holds one photo after a review and none otherwise.
    const QStringList stills = QDir(standIn.setup().stillsFolder).entryList(QDir::Files);
    EXPECT_EQ(stills.size(), c.reviewed ? 1 : 0) << "a photo that is not reviewed is deleted";
    if (c.snack) {
      EXPECT_TRUE(page.waitFor([&] { return screen_testing::textOf(page, QStringLiteral("qa-snack-bar-text")) == c.snack; }));
      EXPECT_TRUE(page.showing(QStringLiteral("qa-camera-live")));
    }
  }
}

TEST_F(CameraPage, ACaptureKeepsEverythingElseWaitingAndASecondCaptureDoesNothing) {
  openLive();
  // Holding the capture keeps the page capturing while the test tries every other action.
  cameras->hold(Step::capture);
  cameras->clearRequests();
  click(QStringLiteral("camera-shutter"));
  ASSERT_TRUE(rig.waitFor([&] { return flag("capturing"); }));
  rig.waitForFrame();
  QQuickItem* shutter = shownItem(rig, QStringLiteral("camera-shutter"));
  EXPECT_FALSE(shutter->isEnabled());
  // A second click, a direct capture call, a zoom, a flash cycle and a tap all arrive during the
  // capture. Only the first "picture" may be logged.
  rig.click(shutter);
  QMetaObject::invokeMethod(state(), "capture");
  setZoom(3);
  QMetaObject::invokeMethod(state(), "cycleFlashMode");
  screen_testing::tapPreview(rig, QPointF(0.5, 0.5));
  rig.advance(100ms);
  EXPECT_EQ(cameras->requests(), QStringList{QStringLiteral("picture")});
  // The zoom stays 1 and no focus mark shows, so the setZoom and the tap were both ignored.
  EXPECT_EQ(number("zoom"), 1.0);
  EXPECT_FALSE(flag("showFocusMark"));
  for (const char* key : {"camera-flash", "camera-options"}) {
    EXPECT_FALSE(shownItem(rig, QString::fromLatin1(key))->isEnabled()) << key;
  }

  // Once released, the review appears after a single picture, and the platform is asked for a
  // medium haptic.
  cameras->release(Step::capture);
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing(QStringLiteral("camera-photo-review")); }));
  EXPECT_EQ(requestCount(QStringLiteral("picture")), 1);
  EXPECT_TRUE(screen_testing::cameraPlatform(rig).systemUi().requests().contains(QStringLiteral("haptic medium")));
}

TEST_F(CameraPage, TheCaptureFlashRisesAndFadesInFourHundredTwentyMilliseconds) {
  openLive();
  click(QStringLiteral("camera-shutter"));
  // Wait until the flash has begun before timing it.
  ASSERT_TRUE(rig.waitFor([&] { return number("captureFlashOpacity") > 0; }));
  // 0.16 of 420 ms is about 67 ms, so after 64 ms the opacity should be just under the 0.58 peak.
  rig.advance(64ms);  // near the peak of 0.58 at 0.16 of the way
  EXPECT_GT(number("captureFlashOpacity"), 0.5);
  EXPECT_LE(number("captureFlashOpacity"), 0.58);
  EXPECT_TRUE(rig.showing(QStringLiteral("qa-camera-capture-flash")));
  // After 400 ms more the animation has run past 420 ms, so the opacity is 0 and the overlay hides
  // a frame later.
  rig.advance(400ms);
  EXPECT_EQ(number("captureFlashOpacity"), 0);
  rig.waitForFrame();
  EXPECT_FALSE(rig.showing(QStringLiteral("qa-camera-capture-flash")));
}

TEST(CameraSetUps, AFailedCaptureSaysWhyAndStaysLive) {
  struct Case {
    CameraError error;
    const char* message;
  };
  // Both errors carry the captureFailed code. A description is shown as the snack, and without one
  // the generic message is shown.
  for (const Case& c : {Case{CameraError(QStringLiteral("captureFailed"), QStringLiteral("The storage is full.")),
                             "The storage is full."},
                        Case{CameraError(QStringLiteral("captureFailed")), "The photo could not be captured."}}) {
    const char* message = c.message;
    SCOPED_TRACE(message);
    ScreenRig page(QSize(390, 844));
    screen_testing::standInCamera(page, {.captureError = c.error});
    screen_testing::showCameraPage(page);
    ASSERT_TRUE(screen_testing::waitUntilLive(page));
    page.click(shownItem(page, QStringLiteral("camera-shutter")));
    EXPECT_TRUE(page.waitFor([&] { return screen_testing::textOf(page, QStringLiteral("qa-snack-bar-text")) == message; }));
    // Capturing ends, the preview stays live and no review opens.
    EXPECT_FALSE(screen_testing::cameraValue(page, "capturing").toBool());
    EXPECT_TRUE(page.showing(QStringLiteral("qa-camera-live")));
    EXPECT_FALSE(page.showing(QStringLiteral("camera-photo-review")));
  }
}

// ---- The review

TEST_F(CameraPage, UseHandsOverThePathAndKeepsTheFile) {
  openLive();
  // Spies on the capture screen's close signal, whose argument carries the photo's path.
  QSignalSpy closed(rig.find(QStringLiteral("camera-capture-screen")), SIGNAL(closeRequested(QVariant)));
  const QString path = capture();
  ASSERT_FALSE(path.isEmpty());
  // 1200×1600 is a portrait image, matching the portrait window.
  EXPECT_EQ(QImage(path).size(), QSize(1200, 1600)) << "a real JPEG, upright as the device is held";
  click(QStringLiteral("camera-use-photo"));
  // Use closes the page exactly once, and the object it hands over has a path property equal to
  // the captured path.
  ASSERT_EQ(closed.size(), 1);
  EXPECT_EQ(closed.first().first().value<QJSValue>().property(QStringLiteral("path")).toString(), path);
  closePage();
  // The file used is kept after the page closes.
  EXPECT_TRUE(QFile::exists(path));
}

TEST_F(CameraPage, RetakeAndTheReviewsBackButtonDeleteThePhotoAndKeepTheCameraOpen) {
  openLive();
  // Each key is tried after its own capture, on the same open camera.
  for (const char* key : {"camera-retake", "qa-camera-review-back"}) {
    SCOPED_TRACE(key);
    const QString path = capture();
    ASSERT_TRUE(QFile::exists(path));
    click(QString::fromLatin1(key));
    rig.waitForFrame();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(rig.showing(QStringLiteral("qa-camera-live")));
    // One initialise in all shows the camera was never closed and reopened between reviews.
    EXPECT_EQ(requestCount(QStringLiteral("initialise ") + kBack), 1);
  }
}

TEST_F(CameraPage, APhotoWhosePageWentWhileTheHostConvertedItIsDeleted) {
  openLive();
  // The handler keeps the result without answering, so the capture waits on the host.
  std::unique_ptr<embedding::MethodResult> held;
  embedding::MethodChannel channel(rig.fixture().messengers.host(), photo_processing_channel::kName);
  channel.setMethodCallHandler(
      [&](const embedding::MethodCall&, std::unique_ptr<embedding::MethodResult> result) { held = std::move(result); });
  chooseMode("blackAndWhite");
  click(QStringLiteral("camera-shutter"));
  ASSERT_TRUE(rig.waitFor([&] { return held != nullptr; }));
  const QStringList stills = QDir(cameras->setup().stillsFolder).entryList(QDir::Files);
  // While the host holds it, the photo is already on disk.
  ASSERT_EQ(stills.size(), 1);
  closePage();
  // The answer arrives after the page is gone, and the photo is then deleted.
  held->success();
  EXPECT_TRUE(rig.waitFor([&] { return QDir(cameras->setup().stillsFolder).isEmpty(); }));
}

TEST_F(CameraPage, ClosingThePageFromTheReviewDeletesThePhotoAndReleasesTheCamera) {
  openLive();
  // The photo exists while the review is showing. Closing deletes it and frees the controller.
  const QString path = capture();
  ASSERT_TRUE(QFile::exists(path));
  closePage();
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(rig.waitFor([&] { return cameras->openControllers() == 0; }));
}

// ---- The system bars and the layout

TEST_F(CameraPage, TheSystemBarsFollowTheOrientationAndAreGivenBackOnClosing) {
  // The bar style the page requests in both orientations, compared as this exact string.
  const QString darkBars = QStringLiteral("style navigation #FF000000 light, status #00000000 light");
  open();
  system_ui::SystemUi& ui = screen_testing::cameraPlatform(rig).systemUi();
  // In portrait the page asks for edge-to-edge mode, then the style.
  EXPECT_EQ(ui.requests(), (QStringList{QStringLiteral("mode edge to edge"), darkBars}));
  ui.clearRequests();
  // Turning to landscape asks for full screen, then the same style.
  rig.resize(QSize(844, 390));
  EXPECT_EQ(ui.requests(), (QStringList{QStringLiteral("mode full screen"), darkBars}));
  ui.clearRequests();
  // A size that stays landscape sends nothing, so requests follow changes of orientation and not
  // every resize.
  rig.resize(QSize(900, 400));  // still landscape
  EXPECT_TRUE(ui.requests().isEmpty());
  closePage();
  // Closing asks for edge-to-edge again with a different style string.
  EXPECT_EQ(ui.requests(), (QStringList{QStringLiteral("mode edge to edge"),
                                        QStringLiteral("style navigation #FFFFFFFF dark, status #00000000 dark")}));
}

TEST_F(CameraPage, ControlsStandWhereTheOrientationPutsThemAndThePreviewCoversTheArea) {
  openLive();
  // One portrait and one landscape size on the same open page.
  for (const QSize size : {QSize(390, 844), QSize(1280, 720)}) {
    const bool landscape = size.width() > size.height();
    SCOPED_TRACE(landscape ? "landscape" : "portrait");
    rig.resize(size);
    rig.settle();
    // A zoom of 2 makes the reset button show, so its position can be measured.
    setZoom(2);
    rig.waitForFrame();
    QQuickItem* area = rig.find(QStringLiteral("qa-camera-area"));
    const QRectF areaRect = area->mapRectToScene(QRectF(0, 0, area->width(), area->height()));
    // In portrait the area starts 64 px down, below the app bar. In landscape the app bar is
    // hidden and the area starts at 0.
    EXPECT_EQ(areaRect.top(), landscape ? 0 : 64);
    EXPECT_EQ(rig.showing(QStringLiteral("qa-camera-app-bar")), !landscape);

    QQuickItem* shutter = shownItem(rig, QStringLiteral("camera-shutter"));
    const QRectF shutterRect = shutter->mapRectToScene(QRectF(0, 0, shutter->width(), shutter->height()));
    // In landscape the shutter is 66 px wide, 20 px from the right edge and centred on the area's
    // height. In portrait it is 74 px wide, centred across and 24 px above the bottom.
    if (landscape) {
      EXPECT_EQ(shutterRect.width(), 66);
      EXPECT_EQ(size.width() - shutterRect.right(), 20);
      EXPECT_EQ(shutterRect.center().y(), areaRect.center().y());
    } else {
      EXPECT_EQ(shutterRect.width(), 74);
      EXPECT_EQ(shutterRect.center().x(), size.width() / 2.0);
      EXPECT_EQ(size.height() - shutterRect.bottom(), 24);
    }

    // The flash and reset buttons on the left (upright) or after the title
    // (landscape), the options at the right end.
    QQuickItem* flash = shownItem(rig, QStringLiteral("camera-flash"));
    QQuickItem* reset = shownItem(rig, QStringLiteral("camera-reset-zoom"));
    QQuickItem* options = shownItem(rig, QStringLiteral("camera-options"));
    ASSERT_TRUE(flash && reset && options);
    const QRectF flashRect = flash->mapRectToScene(QRectF(0, 0, flash->width(), flash->height()));
    const QRectF resetRect = reset->mapRectToScene(QRectF(0, 0, reset->width(), reset->height()));
    const QRectF optionsRect = options->mapRectToScene(QRectF(0, 0, options->width(), options->height()));
    // The flash button is 38 px tall with the reset button 8 px after it. The options button is 38
    // px square.
    EXPECT_EQ(flashRect.height(), 38);
    EXPECT_EQ(resetRect.left() - flashRect.right(), 8);
    EXPECT_EQ(optionsRect.size(), QSizeF(38, 38));
    if (landscape) {
      EXPECT_EQ(size.width() - optionsRect.right(), 8);
      EXPECT_EQ(optionsRect.left() - resetRect.right(), 8);
      QQuickItem* header = rig.find(QStringLiteral("qa-landscape-camera-header"));
      EXPECT_EQ(header->mapToScene(QPointF(0, 0)), QPointF(8, 6));
    } else {
      EXPECT_EQ(flashRect.topLeft(), QPointF(12, areaRect.top() + 12));
      EXPECT_EQ(size.width() - optionsRect.right(), 12);
    }

    auto* preview = rig.find(QStringLiteral("qa-camera-preview"));
    QRectF covered;
    // previewRect gives the rect the camera image is drawn into, in the preview's coordinates. It
    // must contain the whole item.
    QMetaObject::invokeMethod(preview, "previewRect", Q_RETURN_ARG(QRectF, covered));
    EXPECT_TRUE(covered.contains(QRectF(0, 0, preview->width(), preview->height())));
    // The camera's 4:3 as the device is held.
    EXPECT_NEAR(covered.width() / covered.height(), landscape ? 4.0 / 3 : 3.0 / 4, 0.001);
    // Sets the zoom back to 1 before the next size.
    setZoom(1);
  }
}

// ---- The way in, as on Android

class CameraWayIn : public ::testing::Test {
 protected:
  // Opens the camera from the send dialog, not alone in a window, so a used photo goes back into
  // the app.
  void SetUp() override {
    cameras = &screen_testing::standInCamera(rig);
    screen_testing::openCameraFromDialog(rig);
    ASSERT_TRUE(screen_testing::waitUntilLive(rig));
  }
  void useAPhoto() {
    screen_testing::captureToReview(rig);
    // The path is read before Use, since the page and its state are gone afterwards.
    path = screen_testing::cameraValue(rig, "capturedPath").toString();
    rig.click(QStringLiteral("camera-use-photo"));
    ASSERT_TRUE(rig.waitFor([&] { return !rig.showing(QStringLiteral("camera-capture-screen")); }));
  }

  ScreenRig rig{QSize(390, 844)};
  camera::StandInCameraSystem* cameras = nullptr;
  QString path;
};

// No stage handler is installed. The one stage call fails, the snack says so, the photo is deleted
// and nothing is selected.
TEST_F(CameraWayIn, ThisEditionsHostCannotAttachThePhotoAndItIsDeleted) {
  useAPhoto();
  EXPECT_TRUE(rig.waitFor(
      [&] { return screen_testing::textOf(rig, QStringLiteral("qa-snack-bar-text")) == "The captured photo could not be attached."; }));
  EXPECT_EQ(rig.fixture().count(platform_channel::kStageCapturedPhoto), 1);
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(rig.controller().selectedFiles().isEmpty());
}

TEST_F(CameraWayIn, AHostThatStagesThePhotoPutsItInTheSelection) {
  // The handler echoes the path and name it was given and reports a size of 1234.
  rig.host().handle(platform_channel::kStageCapturedPhoto,
                    [](const embedding::MethodCall& call, std::unique_ptr<embedding::MethodResult> result) {
                      const auto& arguments = *call.arguments.get<embedding::ValueMap>();
                      result->success(embedding::ValueMap{{"path", arguments.at("path")},
                                                          {"name", arguments.at("name")},
                                                          {"size", embedding::Value(std::int64_t(1234))}});
                    });
  useAPhoto();
  ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
  const ShareFile photo = rig.controller().selectedFiles().first();
  EXPECT_EQ(photo.path, path);
  // The name is "Photo-", eight digits, a dash, six digits and ".jpg".
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Photo-\\d{8}-\\d{6}\\.jpg$")).match(photo.name).hasMatch())
      << photo.name.toStdString();
  EXPECT_TRUE(QFile::exists(path));

  // From the send panel, "Take another photo" opens the camera again; left
  // without a photo, the selection stays as it was.
  rig.settle();
  ASSERT_TRUE(rig.showing(QStringLiteral("add-camera-button")));
  rig.click(QStringLiteral("add-camera-button"));
  ASSERT_TRUE(rig.waitFor([&] { return rig.showing(QStringLiteral("camera-capture-screen")); }));
  rig.settle();
  rig.click(shownItem(rig, QStringLiteral("camera-back")));
  ASSERT_TRUE(rig.waitFor([&] { return !rig.showing(QStringLiteral("camera-capture-screen")); }));
  EXPECT_EQ(rig.controller().selectedFiles().size(), 1);
  EXPECT_EQ(rig.fixture().count(platform_channel::kStageCapturedPhoto), 1);
}

// On Android the dialog offers the camera in a second row; the Linux
// program offers neither it nor the panel's photo button.
TEST(CameraWayInPlatforms, OnlyAndroidOffersTheCamera) {
  // Each platform gets its own wide window. Only the Android run calls setPlatform.
  for (const bool android : {true, false}) {
    SCOPED_TRACE(android ? "android" : "linux");
    ScreenRig rig(QSize(1280, 720));
    if (android) rig.setPlatform(QStringLiteral("android"));
    // A peer is announced, and clicking its tile opens the send-source dialog.
    screen_testing::startLingering(rig);
    screen_testing::announce(rig, "office", "Office PC", "windows");
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().peers().size() == 1; }));
    rig.click(QStringLiteral("qa-device-office"));
    rig.settle();
    QQuickItem* files = rig.find(QStringLiteral("send-source-files"));
    QQuickItem* camera = rig.find(QStringLiteral("send-source-camera"));
    ASSERT_NE(files, nullptr);
    // The camera source exists only on Android.
    EXPECT_EQ(camera != nullptr, android);
    if (android) {
      const QPointF filesAt = files->mapToScene(QPointF(0, 0));
      const QPointF clipboardAt = rig.find(QStringLiteral("send-source-clipboard"))->mapToScene(QPointF(0, 0));
      const QPointF cameraAt = camera->mapToScene(QPointF(0, 0));
      EXPECT_EQ(clipboardAt.x(), filesAt.x()) << "Clipboard under Files";
      // The clipboard row sits 91 px below the files row: a 90 px row plus a 1 px rule. The camera
      // shares the clipboard's row.
      EXPECT_EQ(clipboardAt.y(), filesAt.y() + 90 + 1) << "a rule between the rows";
      EXPECT_EQ(cameraAt.y(), clipboardAt.y());
      EXPECT_EQ(screen_testing::textsIn(camera), QStringList{QStringLiteral("Camera")});
    }
    rig.click(QStringLiteral("send-source-close"));
    rig.settle();
    // Dropping a file opens the send panel. The panel's photo button shows only on Android, while
    // its clipboard button shows on both platforms.
    screen_testing::dropFile(rig, "a.txt", 10);
    ASSERT_TRUE(rig.waitFor([&] { return rig.controller().selectedFiles().size() == 1; }));
    rig.settle();
    EXPECT_TRUE(rig.showing(QStringLiteral("add-clipboard-button")));
    EXPECT_EQ(rig.showing(QStringLiteral("add-camera-button")), android);
  }
}

}  // namespace
