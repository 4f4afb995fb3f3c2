#include "kestrovane_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>

// Generated with the QML module: registers its C++ types. The library is
// static, so nothing would pull the registration in unless it is called.
void qml_register_types_Kestrovane();

KestrovaneApp* KestrovaneApp::start(embedding::AppContext& context) {
  static const bool registered = (qml_register_types_Kestrovane(), true);
  Q_UNUSED(registered);
  QQmlEngine& engine = context.qmlEngine();
  engine.addImportPath(QStringLiteral("qrc:/kestrovane"));
  QQuickItem* content = context.window().contentItem();
  QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/kestrovane/Kestrovane/KestrovaneApp.qml")));
  // The parent is set before completion, so the root's bindings to it hold
  // from the first frame.
  QObject* object = component.beginCreate(engine.rootContext());
  auto* root = qobject_cast<QQuickItem*>(object);
  if (!root) {
    delete object;
    qWarning().noquote() << "Kestrovane could not load its root view:" << component.errorString();
    return nullptr;
  }
  root->setParentItem(content);
  root->setParent(content);
  component.completeCreate();
  return new KestrovaneApp(content, root);
}

KestrovaneApp::KestrovaneApp(QObject* parent, QQuickItem* rootItem)
    : QObject(parent), _rootItem(rootItem) {}
