#include "embedding/engine.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QtDebug>

#include "embedding/task_queue.h"

namespace embedding {

namespace {

// One application teardown that the stop waits for.
struct StopHold {
  explicit StopHold(std::shared_ptr<int> count) : count(std::move(count)) { ++*this->count; }
  ~StopHold() { --*count; }
  std::shared_ptr<int> count;
};

}  // namespace

EngineProject::EngineProject(const QString& dataFolder) {
  QDir dir(dataFolder);
  if (dir.isRelative()) dir.setPath(QCoreApplication::applicationDirPath() + '/' + dataFolder);
  dataPath_ = QDir::cleanPath(dir.absolutePath());
}

QString EngineProject::dataPath() const { return dataPath_; }

QString EngineProject::assetsPath() const { return dataPath_ + QStringLiteral("/assets"); }

QString EngineProject::appLibraryPath() const { return dataPath_ + QStringLiteral("/libapp.so"); }

void EngineProject::setEntrypointArguments(std::vector<std::string> arguments) {
  arguments_ = std::move(arguments);
}

struct ViewController::Impl {
  class Context : public AppContext {
   public:
    explicit Context(Impl& impl) : impl_(impl) {}
    BinaryMessenger& messenger() override { return impl_.messengers->app(); }
    QQmlEngine& qmlEngine() override { return *impl_.qml; }
    QQuickWindow& window() override { return *impl_.window; }
    QString assetsPath() const override { return impl_.assetsPath; }
    std::shared_ptr<void> holdStop() override { return std::make_shared<StopHold>(impl_.stopHolds); }

   private:
    Impl& impl_;
  };

  class EngineHandle : public Engine {
   public:
    explicit EngineHandle(Impl& impl) : impl_(impl) {}
    BinaryMessenger& messenger() override { return impl_.messengers->host(); }
    void setNextFrameCallback(std::function<void()> callback) override {
      impl_.setNextFrameCallback(std::move(callback));
    }
    // Qt follows system font changes by itself; the view only has to repaint.
    void reloadSystemFonts() override { impl_.redraw(); }

   private:
    Impl& impl_;
  };

  class ViewHandle : public View {
   public:
    explicit ViewHandle(Impl& impl) : impl_(impl) {}
    QWindow* nativeWindow() override { return impl_.window; }

   private:
    Impl& impl_;
  };

  QString assetsPath;
  std::unique_ptr<MessengerPair> messengers;
  std::unique_ptr<QQmlEngine> qml;
  // Held by QPointer: a window container that embeds the window owns it too.
  QPointer<QQuickWindow> window;
  QLibrary library;
  // Once the entry point ran, the library stays (see KV_APP_ENTRY_POINT).
  bool entryPointRan = false;
  // The holds given out by holdStop() that are still alive.
  std::shared_ptr<int> stopHolds = std::make_shared<int>(0);
  Context context{*this};
  EngineHandle engine{*this};
  ViewHandle view{*this};
  bool running = false;
  // Owns the frame connection and the posted first-frame call, so neither
  // outlives the controller.
  std::unique_ptr<QObject> frameContext;
  std::function<void()> nextFrame;

  bool start(int width, int height, const EngineProject& project);
  void stop();
  void releaseContent();
  void awaitApplicationTeardown();
  void setNextFrameCallback(std::function<void()> callback);
  void runNextFrame();
  void redraw() {
    if (window) window->update();
  }
};

bool ViewController::Impl::start(int width, int height, const EngineProject& project) {
  // One renderer for every platform, the offscreen one included; no shader
  // effects are used. An explicit choice in the environment wins.
  static const bool chosen = [] {
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") &&
        qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND")) {
      QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
    return true;
  }();
  Q_UNUSED(chosen);
  assetsPath = project.assetsPath();
  messengers = std::make_unique<MessengerPair>();
  window = new QQuickWindow();
  window->resize(width, height);
  window->setColor(Qt::white);
  // Qt sizes the content item on resize events, which a window that was never
  // shown does not get; its content must fill it for the first frame.
  QQuickItem* content = window->contentItem();
  content->setSize(window->size());
  QObject::connect(window, &QWindow::widthChanged, content, &QQuickItem::setWidth);
  QObject::connect(window, &QWindow::heightChanged, content, &QQuickItem::setHeight);
  qml = std::make_unique<QQmlEngine>();
  qml->setIncubationController(window->incubationController());
  frameContext = std::make_unique<QObject>();

  library.setFileName(project.appLibraryPath());
  if (!QFileInfo::exists(library.fileName())) {
    qWarning().noquote() << "Kestrovane found no application library at" << library.fileName();
    return false;
  }
  if (!library.load()) {
    qWarning().noquote() << "Kestrovane could not load the application library:"
                         << library.errorString();
    return false;
  }
  auto entry = reinterpret_cast<AppEntryPoint>(library.resolve(KV_APP_ENTRY_POINT));
  if (!entry) {
    qWarning().noquote() << "Kestrovane found no entry point in" << library.fileName();
    return false;
  }

  // Unchanged and in order, with the customary null after the last one.
  const std::vector<std::string>& arguments = project.entrypointArguments();
  std::vector<const char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  entryPointRan = true;
  int status = entry(&context, static_cast<int>(arguments.size()), argv.data());
  if (status != 0) {
    qWarning() << "Kestrovane's application library did not start:" << status;
    return false;
  }
  return true;
}

void ViewController::Impl::releaseContent() {
  if (!window) return;
  QQuickItem* root = window->contentItem();
  QList<QPointer<QObject>> owned;
  for (QQuickItem* item : root->childItems()) owned.append(item);
  for (QObject* child : root->children()) owned.append(child);
  for (const QPointer<QObject>& object : owned) delete object.data();
}

// The application's content goes first, with the QML engine and the window
// (which would otherwise go on taking events for the content gone); then the
// application's teardown runs while the messenger it talks through is still
// there, and last the messenger goes with the handlers and replies in flight.
// The library is unloaded only when none of its code ever ran.
void ViewController::Impl::stop() {
  running = false;
  frameContext.reset();
  nextFrame = nullptr;
  releaseContent();
  qml.reset();
  delete window.data();
  awaitApplicationTeardown();
  // Objects the application deleted later on its way out (closed sockets and
  // the like) go now, while what they refer to is still there.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  messengers.reset();
  if (library.isLoaded() && !entryPointRan) library.unload();
}

void ViewController::Impl::awaitApplicationTeardown() {
  const auto done = [this] { return *stopHolds == 0 && !tasksPending(); };
  if (done() || QCoreApplication::instance() == nullptr) return;
  const QDeadlineTimer deadline(kStopHoldLimit);
  QEventLoop loop;
  // Looked at often: the last hold may go without an event of its own.
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, &loop, [&] {
    if (done() || deadline.hasExpired()) loop.quit();
  });
  look.start(5);
  loop.exec();
  if (!done()) {
    qWarning().noquote() << "Kestrovane's application did not end its teardown in time";
  }
}

void ViewController::Impl::setNextFrameCallback(std::function<void()> callback) {
  nextFrame = std::move(callback);
  if (!nextFrame || !running || !window) return;
  // A fresh context drops a connection or posted call left from an earlier
  // registration, so the callback runs exactly once.
  frameContext = std::make_unique<QObject>();
  QObject::connect(window, &QQuickWindow::frameSwapped, frameContext.get(),
                   [this] { runNextFrame(); });
  if (window->isExposed()) {
    window->update();
  } else {
    // Nothing is presented while hidden: the content being ready is the frame.
    QMetaObject::invokeMethod(
        frameContext.get(), [this] { runNextFrame(); }, Qt::QueuedConnection);
  }
}

void ViewController::Impl::runNextFrame() {
  std::function<void()> callback = std::move(nextFrame);
  nextFrame = nullptr;
  if (callback) callback();
}

ViewController::ViewController(int width, int height, const EngineProject& project)
    : impl_(std::make_unique<Impl>()) {
  impl_->running = impl_->start(width, height, project);
  if (!impl_->running) impl_->stop();
}

ViewController::~ViewController() { impl_->stop(); }

Engine* ViewController::engine() { return impl_->running ? &impl_->engine : nullptr; }

View* ViewController::view() { return impl_->running && impl_->window ? &impl_->view : nullptr; }

bool ViewController::handleTopLevelEvent(QEvent*) { return false; }

void ViewController::forceRedraw() { impl_->redraw(); }

}  // namespace embedding
