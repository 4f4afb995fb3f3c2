// Our stand-in for the UI toolkit's engine: the engine project (which data
// folder, which application library, which entry-point arguments), the engine
// that loads the application library and runs its entry point, and the view
// controller that owns the engine and the view window it draws into.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "embedding/messenger.h"

class QEvent;
class QQmlEngine;
class QQuickWindow;
class QWindow;

namespace embedding {

// The application library's entry point is exported under this C name with the
// signature AppEntryPoint. It runs on the event loop's thread, sets up its
// content in context.window() and returns 0 on success; it must not block.
// What the application makes belongs to window().contentItem() (as a child
// item or a QObject child): the view controller releases that first, lets the
// application's teardown run (see AppContext::holdStop), then releases the
// QML engine and the messenger. A library whose entry point ran stays loaded
// until the process exits: what is left of the application after its
// teardown (a coroutine frame with its timer, a posted event, a job on a
// thread, its static objects) keeps its code.
#define KV_APP_ENTRY_POINT "kestrovane_app_main"

class AppContext {
 public:
  virtual ~AppContext() = default;
  // The application's end of the messenger.
  virtual BinaryMessenger& messenger() = 0;
  virtual QQmlEngine& qmlEngine() = 0;
  // The view's window; the application puts its root item into contentItem().
  virtual QQuickWindow& window() = 0;
  // Folder of the application's assets (data/assets).
  virtual QString assetsPath() const = 0;
  // While a hold lives, the engine's stop waits: once the application's
  // content is released, it runs the event loop until every hold is dropped
  // and no queued task is left, for at most kStopHoldLimit. The application's
  // teardown (closing connections, a last word on the network) so ends while
  // the messenger still exists. Dropping a hold later does no harm.
  virtual std::shared_ptr<void> holdStop() { return nullptr; }
};

inline constexpr std::chrono::milliseconds kStopHoldLimit{3000};

extern "C" {
using AppEntryPoint = int (*)(embedding::AppContext* context, int argc, const char* const* argv);
}

class EngineProject {
 public:
  // A relative folder is taken relative to the running program's folder.
  explicit EngineProject(const QString& dataFolder);

  QString dataPath() const;        // absolute
  QString assetsPath() const;      // <data>/assets
  QString appLibraryPath() const;  // <data>/libapp.so

  // Handed to the entry point unchanged and in order.
  void setEntrypointArguments(std::vector<std::string> arguments);
  const std::vector<std::string>& entrypointArguments() const { return arguments_; }

 private:
  QString dataPath_;
  std::vector<std::string> arguments_;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // The host's end of the messenger.
  virtual BinaryMessenger& messenger() = 0;
  // Runs `callback` once, at the next frame the view presents. A view that is
  // not exposed presents nothing; its first frame is then the moment its
  // content is ready, one event-loop turn after the entry point returned.
  virtual void setNextFrameCallback(std::function<void()> callback) = 0;
  virtual void reloadSystemFonts() = 0;
};

class View {
 public:
  virtual ~View() = default;
  // The window the engine draws into; the host makes it its child content.
  virtual QWindow* nativeWindow() = 0;
};

class ViewController {
 public:
  // Starts the engine for the project: loads the application library, runs its
  // entry point and makes the view. On failure engine() or view() is null.
  ViewController(int width, int height, const EngineProject& project);
  // Stops the engine: the application's content goes, its teardown runs
  // (see AppContext::holdStop), then the QML engine, the view and the
  // messenger go.
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  Engine* engine();
  View* view();
  // Offers a top-level window event; true when the engine handled it.
  bool handleTopLevelEvent(QEvent* event);
  void forceRedraw();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace embedding
