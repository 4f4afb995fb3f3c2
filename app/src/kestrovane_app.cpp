#include "kestrovane_app.h"

#include <qcoro/qcoroqml.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <QtDebug>

#include "controllers/kestrovane_controller.h"
#include "controllers/logged_task.h"
#include "screens/camera/camera_platform.h"
#include "screens/common/accessible_states.h"

// Generated with the QML module: registers its C++ types. The library is
// static, so nothing would pull the registration in unless it is called.
void qml_register_types_Kestrovane();

namespace {

// A start in the notification area begins in the background.
bool startsHidden(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument.compare(QLatin1String("--startup"), Qt::CaseInsensitive) == 0) {
      return true;
    }
  }
  return false;
}

// Every text asks for Roboto; without it the fonts fall back, which must not
// pass unnoticed.
void checkFonts() {
  if (!QFontDatabase::families().contains(QStringLiteral("Roboto"))) {
    qWarning().noquote() << "Kestrovane: the font Roboto is not installed; texts fall back to"
                         << QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  }
}

// The module's C++ types, registered once: the engine keeps the library
// loaded until the process ends, and Qt keeps registered types as long.
class ModuleTypes {
 public:
  ModuleTypes() {
    qml_register_types_Kestrovane();
    QCoro::Qml::registerTypes();
    accessible_states::install();
    checkFonts();
  }
};

// The window that holds the view: the host's main window, or the view's own.
QWindow* mainWindowOf(QWindow* view) {
  QWindow* top = view;
  while (top->parent() != nullptr) {
    top = top->parent();
  }
  return top;
}

// The application is in the foreground while the main window is shown and has
// the keyboard, itself or in a window inside it. The host's popups (the status
// window, the notification area's menu) and dialogs are windows of their own.
bool mainWindowActive(QWindow* view) {
  QWindow* main = mainWindowOf(view);
  QWindow* focus = QGuiApplication::focusWindow();
  return main->isVisible() && focus != nullptr &&
         (focus == main || main->isAncestorOf(focus, QWindow::ExcludeTransients));
}

// Keeps the engine's stop waiting until the teardown has ended.
QCoro::Task<void> holdUntilDone(QCoro::Task<void> teardown, std::shared_ptr<void> hold) {
  co_await std::move(teardown);
}

}  // namespace

KestrovaneApp* KestrovaneApp::start(embedding::AppContext& context, const QStringList& arguments) {
  return start(context, arguments, ControllerEnvironment());
}

void KestrovaneApp::prepareEngine(QQmlEngine& engine) {
  static const ModuleTypes types;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  engine.addImportPath(QStringLiteral("qrc:/kestrovane"));
}

KestrovaneApp* KestrovaneApp::start(embedding::AppContext& context, const QStringList& arguments,
                                    ControllerEnvironment environment) {
  QQmlEngine& engine = context.qmlEngine();
  prepareEngine(engine);
  context.window().setTitle(QStringLiteral("Kestrovane"));
  QQuickItem* content = context.window().contentItem();
  if (!environment.messenger) {
    environment.messenger = &context.messenger();
  }
  if (environment.assetsPath.isEmpty()) {
    environment.assetsPath = context.assetsPath();
  }
  const QString assetsUrl =
      environment.assetsPath.isEmpty() ? QString() : QUrl::fromLocalFile(environment.assetsPath).toString();
  // The camera page reaches the host's photo processing over the same messenger.
  CameraPlatform::of(engine).setMessenger(environment.messenger);
  auto* controller = new KestrovaneController(std::move(environment));

  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kestrovane/Kestrovane/KestrovaneApp.qml")));
  // The parent is set before completion, so the root's bindings to it hold
  // from the first frame.
  QObject* object = component.beginCreate(engine.rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (!root) {
    delete object;
    delete controller;
    qWarning().noquote() << "Kestrovane could not load its root view:" << component.errorString();
    return nullptr;
  }
  component.setInitialProperties(root, {{QStringLiteral("controller"), QVariant::fromValue(controller)},
                                        {QStringLiteral("assetsUrl"), assetsUrl}});
  root->setParentItem(content);
  root->setParent(content);
  component.completeCreate();
  auto* app = new KestrovaneApp(context, content, root, controller);
  controller->setParent(app);

  // The foreground starts as the start asks; the main window's activation
  // changes it from then on.
  if (startsHidden(arguments)) {
    controller->setAppForeground(false);
  }
  app->_followForeground(context.window());
  // Not waited for: the screens show the start.
  startLogged(controller->initialise(), QStringLiteral("Kestrovane initialisation failed: "));
  return app;
}

void KestrovaneApp::_followForeground(QQuickWindow& view) {
  _view = &view;
  // The keyboard moves with every activation, and usually when the main
  // window is shown or hidden; its visibility is followed too.
  QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &KestrovaneApp::_updateForeground);
  _watchMainWindow();
}

// The host embeds the view after the start: the main window is looked up
// again each time.
void KestrovaneApp::_watchMainWindow() {
  QWindow* main = mainWindowOf(_view);
  if (main == _mainWindow) {
    return;
  }
  if (_mainWindow) {
    QObject::disconnect(_mainWindow, &QWindow::visibleChanged, this, nullptr);
  }
  _mainWindow = main;
  QObject::connect(main, &QWindow::visibleChanged, this, &KestrovaneApp::_updateForeground);
}

void KestrovaneApp::_updateForeground() {
  if (!_view || !_controller) {
    return;
  }
  _watchMainWindow();
  const bool foreground = mainWindowActive(_view);
  if (foreground != _controller->isAppForeground()) {
    _controller->setAppForeground(foreground);
  }
}

KestrovaneApp::KestrovaneApp(embedding::AppContext& context, QObject* parent, QQuickItem* rootItem,
                             KestrovaneController* controller)
    : QObject(parent), _context(context), _rootItem(rootItem), _controller(controller) {}

KestrovaneApp::~KestrovaneApp() {
  if (_controller) {
    startLogged(holdUntilDone(_controller->dispose(), _context.holdStop()),
                QStringLiteral("Kestrovane teardown failed: "));
  }
}

KestrovaneController* KestrovaneApp::controller() const { return _controller; }
