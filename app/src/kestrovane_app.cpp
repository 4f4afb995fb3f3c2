#include "kestrovane_app.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>
#include <qcoro/qcoroqml.h>

#include "controllers/kestrovane_controller.h"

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

}  // namespace

KestrovaneApp* KestrovaneApp::start(embedding::AppContext& context, const QStringList& arguments) {
  static const bool registered = (qml_register_types_Kestrovane(), QCoro::Qml::registerTypes(), true);
  Q_UNUSED(registered);
  QQmlEngine& engine = context.qmlEngine();
  engine.addImportPath(QStringLiteral("qrc:/kestrovane"));
  QQuickItem* content = context.window().contentItem();
  ControllerEnvironment environment;
  environment.messenger = &context.messenger();
  environment.assetsPath = context.assetsPath();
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
  component.setInitialProperties(root, {{QStringLiteral("controller"), QVariant::fromValue(controller)}});
  root->setParentItem(content);
  root->setParent(content);
  component.completeCreate();
  auto* app = new KestrovaneApp(content, root, controller);
  controller->setParent(app);

  if (startsHidden(arguments)) {
    controller->setAppForeground(false);
  }
  QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, controller,
                   [controller](Qt::ApplicationState state) {
                     controller->setAppForeground(state == Qt::ApplicationActive);
                   });
  controller->initialise();  // not waited for: the screens show the start
  return app;
}

KestrovaneApp::KestrovaneApp(QObject* parent, QQuickItem* rootItem, KestrovaneController* controller)
    : QObject(parent), _rootItem(rootItem), _controller(controller) {}

KestrovaneApp::~KestrovaneApp() {
  if (_controller) {
    _controller->dispose();
  }
}

KestrovaneController* KestrovaneApp::controller() const { return _controller; }
