#include "kestrovane_app.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtDebug>

KestrovaneApp* KestrovaneApp::start(embedding::AppContext& context) {
  QQuickItem* content = context.window().contentItem();
  QQmlComponent component(&context.qmlEngine(),
                          QUrl(QStringLiteral("qrc:/kestrovane/KestrovaneApp.qml")));
  // The parent is set before completion, so the root's bindings to it hold
  // from the first frame.
  QObject* object = component.beginCreate(context.qmlEngine().rootContext());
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
