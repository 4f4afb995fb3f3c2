#include "kestrovane_app.h"

#include <qcoro/qcoroqml.h>
#include <qqml.h>

#include <QFontDatabase>
#include <QLocale>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>

#include "controllers/kestrovane_controller.h"
#include "screens/qml_module.h"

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

// The module's C++ types, registered once for each load of the library. Qt
// keeps a registered type for the whole process, but the engine unloads the
// library: the types go with it, or Qt would later run code of the unloaded
// library (a singleton's factory, when its registry goes at exit).
class ModuleTypes {
 public:
  ModuleTypes() {
    qml_register_types_Kestrovane();
    QCoro::Qml::registerTypes();
    checkFonts();
  }

  ~ModuleTypes() {
    for (const QByteArray& name : qml_module::cppTypeNames()) {
      // A type may have a registration for each revision: the newest is
      // taken back until none is left.
      const auto newest = [&name] { return qmlTypeId(qml_module::kUri, 1, 254, name.constData()); };
      for (int id = newest(), taken = -1; id >= 0 && id != taken; id = newest()) {
        QQmlPrivate::qmlunregister(QQmlPrivate::TypeRegistration, id);
        taken = id;
      }
    }
  }
};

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
  auto* app = new KestrovaneApp(content, root, controller);
  controller->setParent(app);

  // Later lifecycle changes reach the controller through the root's QML.
  if (startsHidden(arguments)) {
    controller->setAppForeground(false);
  }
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
