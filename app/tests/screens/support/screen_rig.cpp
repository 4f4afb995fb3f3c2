#include "tests/screens/support/screen_rig.h"

#include <algorithm>

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtDebug>

#include "controllers/kestrovane_controller.h"
#include "embedding/testing/wait.h"
#include "kestrovane_app.h"
#include "tests/controllers/support/controller_fixture.h"
#include "tests/screens/items/window_items.h"

namespace screen_testing {
namespace {

// The fixture is a test case for GoogleTest; here it only lends its parts.
class Fixture final : public controller_testing::ControllerFixture {
 public:
  void TestBody() override {}
};

// Animations advance only when told, by the fixed step of a 60 Hz frame.
class ManualAnimationDriver final : public QAnimationDriver {
 public:
  void step(qint64 ms) {
    _elapsed += ms;
    advance();
  }
  qint64 elapsed() const override { return _elapsed; }
  void advance() override { advanceAnimation(); }

 private:
  qint64 _elapsed = 0;
};

// Runs as long as the rig and keeps the driver started. Qt stops a driver
// whenever no animation runs and counts wall time until the next start, so
// the first animation after a still moment (a snack bar's fade) would leap
// by however long the test took meanwhile.
class ClockKeeper final : public QAbstractAnimation {
 public:
  int duration() const override { return -1; }

 protected:
  void updateCurrentTime(int) override {}
};

bool useSoftwareRenderer() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  return true;
}

// Some preview image at or below `item` is still being decoded or scaled.
bool decodingIn(const QQuickItem* item) {
  if (item->inherits("PreviewImage") &&
      (item->property("status").toInt() == 1 /* Decoding */ || item->property("scaling").toBool())) {
    return true;
  }
  const QList<QQuickItem*> children = item->childItems();
  return std::any_of(children.begin(), children.end(), decodingIn);
}

class Context final : public embedding::AppContext {
 public:
  Context(controller_testing::ControllerFixture& fixture, QQuickWindow& window, QQmlEngine& engine)
      : _fixture(fixture), _window(window), _engine(engine) {}
  embedding::BinaryMessenger& messenger() override { return _fixture.messengers.app(); }
  QQmlEngine& qmlEngine() override { return _engine; }
  QQuickWindow& window() override { return _window; }
  QString assetsPath() const override { return _fixture.folder.filePath(QStringLiteral("assets")); }

 private:
  controller_testing::ControllerFixture& _fixture;
  QQuickWindow& _window;
  QQmlEngine& _engine;
};

}  // namespace

struct ScreenRig::Parts {
  Fixture fixture;
  bool software = useSoftwareRenderer();  // before the window exists
  QQuickWindow window;
  QQmlEngine engine;
  ManualAnimationDriver driver;
  ClockKeeper clock;
  Context context{fixture, window, engine};
};

ScreenRig::ScreenRig(QSize size) : _parts(std::make_unique<Parts>()) {
  // The real logo in place of the fixture's stand-in bytes.
  const QString logo = _parts->fixture.folder.filePath(QStringLiteral("assets/images/kestrovane_logo.png"));
  QFile::remove(logo);
  QFile::copy(QStringLiteral(KV_APP_ASSETS "/images/kestrovane_logo.png"), logo);
  _parts->driver.install();
  _parts->clock.start();
  _parts->window.resize(size);
  _parts->window.contentItem()->setSize(size);
  _parts->window.setColor(Qt::white);
  _parts->window.show();
  KestrovaneApp::prepareEngine(_parts->engine);
}

ScreenRig::~ScreenRig() {
  // The root view, then the application: it ends the controller while the
  // host still answers, as the engine releases them.
  if (_app) delete _app->rootItem();
  delete _app;
  delete _shown;
  for (QQuickItem* child : _parts->window.contentItem()->childItems()) {
    delete child;
  }
  _kept.clear();
  _parts->clock.stop();
  _parts->driver.uninstall();
}

controller_testing::ControllerFixture& ScreenRig::fixture() { return _parts->fixture; }
test_support::FakePlatformHost& ScreenRig::host() { return _parts->fixture.host; }
QQuickWindow& ScreenRig::window() { return _parts->window; }
QQmlEngine& ScreenRig::engine() { return _parts->engine; }

void ScreenRig::start(const Adjust& adjust, const QStringList& arguments) {
  ControllerEnvironment environment = _parts->fixture.environment();
  if (adjust) adjust(environment);
  _app = KestrovaneApp::start(_parts->context, arguments, std::move(environment));
  if (!_app) qFatal("the root view did not load");
  waitForFrame();
}

void ScreenRig::startOnMainScreen(const Adjust& adjust, const QStringList& arguments) {
  start(adjust, arguments);
  waitForStart();
  finishSplash();
}

void ScreenRig::finishSplash() {
  advance(std::chrono::milliseconds(1850 + 320 + 50));
  waitForFrame();
  QCoreApplication::processEvents();
}

QQuickItem* ScreenRig::show(const QString& qml) {
  QQmlComponent component(&_parts->engine);
  component.setData(("import QtQuick\nimport Kestrovane\n" + qml).toUtf8(), QUrl(QStringLiteral("qrc:/rig/shown.qml")));
  QObject* object = component.beginCreate(_parts->engine.rootContext());
  _shown = qobject_cast<QQuickItem*>(object);
  if (!_shown) qFatal("the element did not load: %s", qPrintable(component.errorString()));
  _shown->setParentItem(_parts->window.contentItem());
  component.completeCreate();
  waitForFrame();
  return _shown;
}

void ScreenRig::setPlatform(const QString& platform) {
  QQmlComponent component(&_parts->engine);
  component.setData("import QtQml\nimport Kestrovane\nQtObject { property QtObject theme: KestrovaneTheme }",
                    QUrl(QStringLiteral("qrc:/rig/platform.qml")));
  const std::unique_ptr<QObject> reader(component.create());
  QObject* theme = reader ? reader->property("theme").value<QObject*>() : nullptr;
  if (!theme || !theme->setProperty("platform", platform)) {
    qFatal("the theme's platform could not be set: %s", qPrintable(component.errorString()));
  }
  waitForFrame();
}

KestrovaneController& ScreenRig::controller() { return *_app->controller(); }

void ScreenRig::notify() { emit controller().changed(); }

bool ScreenRig::waitForStart() {
  return waitFor([this] { return !controller().isStarting(); });
}

QQuickItem* ScreenRig::find(const QString& key) const { return window_items::find(_parts->window, key); }

QList<QQuickItem*> ScreenRig::findAll(const QString& key) const { return window_items::findAll(_parts->window, key); }

QQuickItem* ScreenRig::findText(const QString& text) const { return window_items::findText(_parts->window, text); }

bool ScreenRig::showing(const QQuickItem* item) { return window_items::showing(item); }

bool ScreenRig::showing(const QString& key) const { return window_items::showing(_parts->window, key); }

void ScreenRig::click(QQuickItem* item, Qt::MouseButton button) {
  if (!item) qFatal("click on an item that is not there");
  // Where the window shows it: positioners place their children when the
  // window polishes them, before a frame.
  waitForFrame();
  window_items::click(_parts->window, item, button);
}

void ScreenRig::click(const QString& key, Qt::MouseButton button) {
  QQuickItem* item = find(key);
  if (!item) qFatal("no item with the key %s", qPrintable(key));
  click(item, button);
}

void ScreenRig::hover(QQuickItem* item) {
  waitForFrame();
  window_items::hover(_parts->window, item);
}

void ScreenRig::hover(const QString& key) {
  QQuickItem* item = find(key);
  if (!item) qFatal("no item with the key %s", qPrintable(key));
  hover(item);
}

void ScreenRig::type(const QString& text) { window_items::type(_parts->window, text); }

void ScreenRig::pressKey(Qt::Key key) { window_items::pressKey(_parts->window, key); }

void ScreenRig::resize(QSize size) {
  _parts->window.resize(size);
  _parts->window.contentItem()->setSize(size);
  QCoreApplication::processEvents();
  waitForFrame();
}

void ScreenRig::advance(std::chrono::milliseconds time) {
  constexpr qint64 frame = 16;
  for (qint64 left = time.count(); left > 0; left -= frame) {
    _parts->driver.step(std::min(frame, left));
    // Twice: an animation started by the first round (at a frame, say)
    // joins the clock through calls that round posts.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
  }
}

void ScreenRig::settle() {
  // Rounds of time and frames: an action scheduled after a frame may start
  // an animation of its own.
  for (int round = 0; round < 6; ++round) {
    advance(500ms);
    waitForFrame();
  }
}

bool ScreenRig::waitForFrame() {
  bool framed = false;
  const QMetaObject::Connection connection =
      QObject::connect(&_parts->window, &QQuickWindow::frameSwapped, [&framed] { framed = true; });
  _parts->window.update();
  const bool done = embedding::testing::runUntil([&framed] { return framed; }, std::chrono::seconds(5));
  QObject::disconnect(connection);
  return done;
}

bool ScreenRig::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  // Time passes while waiting: the animation clock moves a frame each turn.
  return embedding::testing::runUntil(
      [&] {
        if (condition()) return true;
        _parts->driver.step(16);
        return false;
      },
      limit);
}

bool ScreenRig::waitForPictures(std::chrono::milliseconds limit) {
  return waitFor([this] { return !decodingIn(_parts->window.contentItem()); }, limit) && waitForFrame();
}

QImage ScreenRig::grab() { return _parts->window.grabWindow(); }

}  // namespace screen_testing
