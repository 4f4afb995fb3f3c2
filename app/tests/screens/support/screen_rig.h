// The screens as a person meets them, for tests and the screens program: the
// real QML on the real controller over the scripted host of the controller
// tests (or a single element on its own), in a software-rendered window of a
// chosen size. Items are found by key (objectName); clicks, typing, hovering
// and right-clicks are real input events on the window; animations follow a
// clock that moves only when the rig advances it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

class KestrovaneApp;
class KestrovaneController;
struct ControllerEnvironment;
class QQmlEngine;
class QQuickItem;
class QQuickWindow;

namespace controller_testing {
class ControllerFixture;
}
namespace test_support {
class FakePlatformHost;
}

namespace screen_testing {

using namespace std::chrono_literals;

class ScreenRig {
 public:
  explicit ScreenRig(QSize size = QSize(1280, 720));
  ~ScreenRig();
  ScreenRig(const ScreenRig&) = delete;
  ScreenRig& operator=(const ScreenRig&) = delete;

  // The scripted host, the fake network, the clock and the state folder, as
  // the controller tests have them; change answers before start().
  controller_testing::ControllerFixture& fixture();
  test_support::FakePlatformHost& host();

  // Puts the root view into the window and starts the controller's start-up
  // (not waited for), as the engine runs the library. `adjust` may change the
  // controller's environment (the fixture's) first.
  using Adjust = std::function<void(ControllerEnvironment&)>;
  void start(const Adjust& adjust = {}, const QStringList& arguments = {});
  // start(), then the start-up to its end and the splash and the cross-fade
  // to theirs: the main screen as the user first works with it.
  void startOnMainScreen(const Adjust& adjust = {}, const QStringList& arguments = {});
  // Runs the splash and the cross-fade to their end.
  void finishSplash();
  // A QML element on its own instead of the application; `qml` is a
  // document that may use the module's types (it is given `import Kestrovane`).
  QQuickItem* show(const QString& qml);

  // The platform the screens branch on (the theme's): "android" shows them
  // as on Android. The Linux program keeps its own.
  void setPlatform(const QString& platform);

  KestrovaneController& controller();
  // The root view's main screen, once the splash has handed over.
  QQuickItem* mainScreen() const { return find(QStringLiteral("nearby-screen")); }
  KestrovaneApp* app() const { return _app; }
  QQuickWindow& window();
  QQmlEngine& engine();
  // The change notification, as the controller sends it.
  void notify();
  // Waits until the controller's start-up has ended.
  bool waitForStart();

  // The first item with this key (popups included), or null.
  QQuickItem* find(const QString& key) const;
  QList<QQuickItem*> findAll(const QString& key) const;
  // The first item whose `text` is this.
  QQuickItem* findText(const QString& text) const;
  // The item is there, visible and not faded out, and so are its parents.
  bool showing(const QString& key) const;
  static bool showing(const QQuickItem* item);

  // Real input on the window, at the item's centre.
  void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton);
  void click(const QString& key, Qt::MouseButton button = Qt::LeftButton);
  void rightClick(const QString& key) { click(key, Qt::RightButton); }
  void hover(QQuickItem* item);
  void hover(const QString& key);
  void type(const QString& text);
  void pressKey(Qt::Key key);

  void resize(QSize size);
  // Moves the animation clock on, a frame at a time, with events in between.
  void advance(std::chrono::milliseconds time);
  // Lets every running animation end (a long advance) and the events settle.
  void settle();
  // Runs the event loop until the window has presented a frame.
  bool waitForFrame();
  // Runs the event loop until `condition` holds, the animation clock moving a
  // frame each turn; false after `limit`.
  bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s);
  // Runs the event loop until no preview image in the window is still being
  // decoded and scaled (that happens off the loop); false after `limit`.
  bool waitForPictures(std::chrono::milliseconds limit = 10s);
  QImage grab();

  // Holds `object` (a transfer peer, a running send) as long as the rig,
  // for a set-up that must outlive its own scope.
  void keep(std::shared_ptr<void> object) { _kept.push_back(std::move(object)); }

 private:
  struct Parts;
  std::unique_ptr<Parts> _parts;
  KestrovaneApp* _app = nullptr;
  QQuickItem* _shown = nullptr;
  std::vector<std::shared_ptr<void>> _kept;
};

}  // namespace screen_testing
