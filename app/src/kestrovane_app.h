// The application root. It owns what the application shows and lives as a
// child of the window's content item, so the engine releases it with the
// content; the one controller goes with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "controllers/controller_environment.h"
#include "embedding/engine.h"

class KestrovaneController;
class QQmlEngine;
class QQuickItem;

class KestrovaneApp : public QObject {
 public:
  // Puts the root view into the context's window and starts the controller;
  // null when its QML fails. `arguments` are the entry point's.
  static KestrovaneApp* start(embedding::AppContext& context, const QStringList& arguments = {});
  // The same with the controller's environment given; its messenger and
  // assets folder are the context's when unset.
  static KestrovaneApp* start(embedding::AppContext& context, const QStringList& arguments,
                              ControllerEnvironment environment);
  // Registers the screens' QML module with the engine (its types once for
  // each load of the library, until it is unloaded) and makes it importable
  // as "Kestrovane".
  static void prepareEngine(QQmlEngine& engine);
  // Ends the controller's services.
  ~KestrovaneApp() override;

  QQuickItem* rootItem() const { return _rootItem; }
  KestrovaneController* controller() const;

 private:
  KestrovaneApp(QObject* parent, QQuickItem* rootItem, KestrovaneController* controller);

  QQuickItem* _rootItem;
  QPointer<KestrovaneController> _controller;
};
