/*
 * Implements a camera system that opens no device: every controller shares one State with the
 * system, which records each request, counts open controllers and keeps the scene clock. Every
 * answer passes through answerLater, which waits a turn of the event loop and then, for a held
 * step, parks a Completion in State until release completes it. Controllers check a QPointer after
 * each wait, since the caller may delete them meanwhile, and takePicture counts captures in flight
 * so that dispose can wait for them. Stills are encoded and written on a worker thread from values
 * taken when the picture was asked for.
 */
#include "services/camera/stand_in_camera.h"

#include <array>
#include <chrono>
#include <utility>
#include <vector>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "services/camera/stand_in_scene.h"
#include "shared/completion.h"

namespace camera {

// Shared by the system and each controller it made, so a controller that outlives the system still
// has somewhere to record and wait; held and waiting are indexed by Step.
struct StandInCameraSystem::State {
  StandInSetup setup;
  QStringList requests;
  std::array<bool, 3> held{};
  std::array<std::vector<Completion<bool>>, 3> waiting;
  int open = 0;
  QElapsedTimer clock;
};

namespace {

using State = StandInCameraSystem::State;
using Step = StandInCameraSystem::Step;
using namespace std::chrono_literals;

// The stand-in's one still size: the long side of a 4:3 picture.
constexpr int kStillLongSide = 1600;
constexpr double kAspectRatio = 4.0 / 3.0;

std::size_t indexOf(Step step) { return static_cast<std::size_t>(step); }

// A turn of the event loop, as a device's answer takes, then as long as a
// test holds the step.
QCoro::Task<void> answerLater(std::shared_ptr<State> state, std::optional<Step> step = std::nullopt) {
  co_await QCoro::sleepFor(0ms);
  // A loop, not a single wait: a step held again before this coroutine resumes sends it back to
  // wait.
  while (step && state->held[indexOf(*step)]) {
    Completion<bool> released;
    state->waiting[indexOf(*step)].push_back(released);
    const std::optional<bool> woken = co_await released.wait();
    (void)woken;
  }
}

QString flashName(FlashMode mode) {
  switch (mode) {
    case FlashMode::off:
      return QStringLiteral("off");
    case FlashMode::automatic:
      return QStringLiteral("automatic");
    case FlashMode::always:
      return QStringLiteral("always");
  }
  return {};
}

QString resolutionName(Resolution resolution) {
  return resolution == Resolution::highest ? QStringLiteral("highest") : QStringLiteral("standard");
}

QString pointText(QPointF point) {
  // Two decimals each: the point (0.5, 0.25) is recorded as 0.50,0.25.
  return QStringLiteral("%1,%2").arg(point.x(), 0, 'f', 2).arg(point.y(), 0, 'f', 2);
}

// As a phone is held: the stand-in's device is held as the application's
// window is shaped.
DeviceOrientation heldAsTheWindow() {
  QWindow* window = QGuiApplication::focusWindow();
  if (window == nullptr) {
    for (QWindow* candidate : QGuiApplication::topLevelWindows()) {
      if (candidate->isVisible()) {
        window = candidate;
        break;
      }
    }
  }
  // No window, or one wider than tall, counts as turned left; a square window counts as upright.
  if (window == nullptr || window->width() > window->height()) {
    return DeviceOrientation::turnedLeft;
  }
  return DeviceOrientation::upright;
}

QString stillsFolder(const StandInSetup& setup) {
  if (!setup.stillsFolder.isEmpty()) {
    return setup.stillsFolder;
  }
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
      .filePath(QStringLiteral("Kestrovane/camera"));
}

// Writes `jpeg` under a new name in `folder` (made for the owner only);
// empty when it cannot.
QString writeStill(const QString& folder, const QByteArray& jpeg) {
  // mkpath also succeeds when the folder already exists.
  if (!QDir().mkpath(folder)) {
    return {};
  }
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  const QString stem = QStringLiteral("still-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Names clash only within one millisecond; a second still of that moment takes the stem with
    // -1, and so on up to -99, before the function gives up.
    const QString name = attempt == 0 ? stem : QStringLiteral("%1-%2").arg(stem).arg(attempt);
    QFile file(QDir(folder).filePath(name + QStringLiteral(".jpg")));
    // NewOnly refuses an existing file, which sends the loop on to the next name; any other
    // failure to open gives up at once.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (file.exists()) {
        continue;
      }
      return {};
    }
    if (file.write(jpeg) != jpeg.size() || !file.flush()) {
      // A short or unflushed write leaves no partial file behind.
      file.remove();
      return {};
    }
    return file.fileName();
  }
  return {};
}

class StandInController final : public CameraController {
 public:
  StandInController(std::shared_ptr<State> state, CameraInfo description)
      : _state(std::move(state)), _info(std::move(description)) {}

  const CameraInfo& info() const override { return _info; }

  QCoro::Task<void> initialise() override {
    QPointer self(this);
    std::shared_ptr<State> state = _state;
    state->requests.append(QStringLiteral("initialise ") + _info.name);
    // The setup is read only after the wait, so a test can change the error while the step is
    // held.
    co_await answerLater(state, Step::initialise);
    if (state->setup.initialiseError) {
      throw *state->setup.initialiseError;
    }
    // A dispose or delete during the wait wins: the controller never becomes initialised and is
    // not counted as open.
    if (!self || _disposed) {
      throw CameraError(QStringLiteral("disposed"));
    }
    _initialised = true;
    ++state->open;
  }

  QCoro::Task<void> dispose() override {
    QPointer self(this);
    std::shared_ptr<State> state = _state;
    state->requests.append(QStringLiteral("dispose ") + _info.name);
    // Taken before the wait, so only a controller that was counted as open is uncounted.
    const bool wasOpen = _initialised && !_disposed;
    // Set at once, so previews stop and an initialise still waiting ends in an error.
    _disposed = true;
    co_await answerLater(state, Step::dispose);
    // A still under way is written before the camera goes.
    if (self && _capturing > 0) {
      // Waits on the completion that the last capture under way will complete.
      Completion<bool> done = _capturesDone;
      const std::optional<bool> finished = co_await done.wait();
      (void)finished;
    }
    if (wasOpen) {
      --state->open;
    }
  }

  QCoro::Task<double> minZoomLevel() override { return zoomLimit(&StandInSetup::minZoom, &StandInSetup::minZoomFails); }
  QCoro::Task<double> maxZoomLevel() override { return zoomLimit(&StandInSetup::maxZoom, &StandInSetup::maxZoomFails); }

  QCoro::Task<void> setZoomLevel(double level) override {
    QPointer self(this);
    std::shared_ptr<State> state = _state;
    state->requests.append(QStringLiteral("zoom ") + QString::number(level));
    co_await answerLater(state);
    // A level outside the setup's range also fails: with a range of 1 to 8, zoom 8.5 throws and
    // the old level stays.
    if (state->setup.setZoomFails || level < state->setup.minZoom || level > state->setup.maxZoom) {
      throw CameraError(QStringLiteral("zoomUnsettable"), QStringLiteral("The zoom level could not be set."));
    }
    // The zoom is kept only if the controller still exists after the wait.
    if (self) {
      _zoom = level;
    }
  }

  QCoro::Task<void> setFlashMode(FlashMode mode) override {
    std::shared_ptr<State> state = _state;
    state->requests.append(QStringLiteral("flash ") + flashName(mode));
    co_await answerLater(state);
    if (state->setup.refusedFlashModes.contains(mode)) {
      throw CameraError(QStringLiteral("flashUnsettable"));
    }
  }

  bool focusPointSupported() const override { return _state->setup.focusPointSupported; }
  bool exposurePointSupported() const override { return _state->setup.exposurePointSupported; }

  QCoro::Task<void> setFocusPoint(QPointF point) override {
    return setPoint(QStringLiteral("focus "), point, _state->setup.focusPointSupported);
  }
  QCoro::Task<void> setExposurePoint(QPointF point) override {
    return setPoint(QStringLiteral("exposure "), point, _state->setup.exposurePointSupported);
  }

  QCoro::Task<QString> takePicture() override {
    QPointer self(this);
    std::shared_ptr<State> state = _state;
    state->requests.append(QStringLiteral("picture"));
    // Checked before any wait, so a controller that is not open fails without touching the capture
    // step.
    if (!_initialised || _disposed) {
      throw CameraError(QStringLiteral("notOpen"));
    }
    ++_capturing;
    // Orientation, scene, folder and failure are taken now, so the still shows the moment it was
    // asked for even if the setup changes while the capture step is held.
    const DeviceOrientation orientation = deviceOrientation();
    const stand_in_scene::View view = _view();
    const QString folder = stillsFolder(state->setup);
    QString path;
    std::optional<CameraError> failure = state->setup.captureError;
    co_await answerLater(state, Step::capture);
    if (!failure) {
      // Landscape gives 1600 by 1200 and portrait gives 1200 by 1600.
      const QSize size = isLandscape(orientation) ? QSize(kStillLongSide, kStillLongSide * 3 / 4)
                                                  : QSize(kStillLongSide * 3 / 4, kStillLongSide);
      // Captures copies only, since it runs on a worker thread.
      auto write = [size, view, folder] {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (!stand_in_scene::frame(size, view).save(&buffer, "JPEG", 90)) {
          return QString();
        }
        return writeStill(folder, jpeg);
      };
      // Encoding and writing run off the event loop; a failure in either comes back as an empty
      // path.
      const QString written = co_await QtConcurrent::run(write);
      path = written;
      if (path.isEmpty()) {
        failure = CameraError(QStringLiteral("captureFailed"));
      }
    }
    // The last capture to finish completes the current completion and puts a fresh one in its
    // place, so a later dispose waits only for later captures.
    if (self && --_capturing == 0) {
      std::exchange(_capturesDone, Completion<bool>()).complete(true);
    }
    if (failure) {
      throw *failure;
    }
    co_return path;
  }

  DeviceOrientation deviceOrientation() const override {
    // An orientation in the setup wins; otherwise it follows the window's shape at each call.
    return _state->setup.orientation.value_or(heldAsTheWindow());
  }
  double aspectRatio() const override { return kAspectRatio; }

  QImage previewFrame(QSize size) const override {
    if (!_initialised || _disposed) {
      return {};
    }
    return stand_in_scene::frame(size, _view());
  }

 private:
  QCoro::Task<void> setPoint(QString name, QPointF point, bool supported) {
    std::shared_ptr<State> state = _state;
    state->requests.append(name + pointText(point));
    co_await answerLater(state);
    if (!supported) {
      throw CameraError(QStringLiteral("pointUnsupported"), QStringLiteral("The camera does not support this point."));
    }
    if (state->setup.focusFails) {
      throw CameraError(QStringLiteral("pointUnsettable"));
    }
  }

  // One end of the zoom range, or its failure, as the setup says.
  QCoro::Task<double> zoomLimit(double StandInSetup::*limit, bool StandInSetup::*fails) {
    // Pointers to members let the minimum and the maximum share this one path.
    std::shared_ptr<State> state = _state;
    co_await answerLater(state);
    if (state->setup.*fails) {
      throw CameraError(QStringLiteral("zoomUnreadable"), QStringLiteral("The zoom level could not be read."));
    }
    co_return state->setup.*limit;
  }

  stand_in_scene::View _view() const {
    // A fixed sceneTime freezes the scene; otherwise it follows the system's clock, so every
    // controller of one system shows the same moment.
    return {.milliseconds = _state->setup.sceneTime.value_or(_state->clock.elapsed()),
            .zoom = _zoom,
            .mirrored = _info.lensDirection == LensDirection::front,
            .label = _info.name};
  }

  std::shared_ptr<State> _state;
  CameraInfo _info;
  bool _initialised = false;
  bool _disposed = false;
  double _zoom = 1.0;
  int _capturing = 0;
  // Replaced each time the count of captures in flight returns to zero; see takePicture.
  Completion<bool> _capturesDone;
};

}  // namespace

StandInCameraSystem::StandInCameraSystem(StandInSetup setup) : _state(std::make_shared<State>()) {
  _state->setup = std::move(setup);
  // The clock starts with the system, so scene time counts from the system's creation.
  _state->clock.start();
}

StandInCameraSystem::~StandInCameraSystem() {
  // Nothing waits for ever on a step held when the system goes.
  for (const Step step : {Step::initialise, Step::dispose, Step::capture}) {
    release(step);
  }
}

StandInSetup& StandInCameraSystem::setup() { return _state->setup; }
const QStringList& StandInCameraSystem::requests() const { return _state->requests; }
void StandInCameraSystem::clearRequests() { _state->requests.clear(); }
int StandInCameraSystem::openControllers() const { return _state->open; }

void StandInCameraSystem::hold(Step step) { _state->held[indexOf(step)] = true; }

void StandInCameraSystem::release(Step step) {
  _state->held[indexOf(step)] = false;
  // The list is taken out whole and emptied before its completions fire.
  for (Completion<bool>& waiting : std::exchange(_state->waiting[indexOf(step)], {})) {
    waiting.complete(true);
  }
}

QCoro::Task<QList<CameraInfo>> StandInCameraSystem::listCameras() {
  std::shared_ptr<State> state = _state;
  state->requests.append(QStringLiteral("cameras"));
  co_await answerLater(state);
  // A copy: a member given to co_return would be moved out by the task.
  QList<CameraInfo> cameras = state->setup.cameras;
  co_return cameras;
}

std::unique_ptr<CameraController> StandInCameraSystem::createController(const CameraInfo& camera,
                                                                        const ControllerOptions& options) {
  _state->requests.append(QStringLiteral("create %1 (%2, audio %3, jpeg)")
                              .arg(camera.name, resolutionName(options.resolution),
                                   options.audio ? QStringLiteral("on") : QStringLiteral("off")));
  // The options are only recorded; the controller shares the system's state and starts out not
  // initialised.
  return std::make_unique<StandInController>(_state, camera);
}

}  // namespace camera
