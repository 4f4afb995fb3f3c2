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
class QQuickWindow;
class QWindow;

class KestrovaneApp : public QObject {
 public:
  // Puts the root view into the context's window and starts the controller;
  // null when its QML fails. `arguments` are the entry point's.
  static KestrovaneApp* start(embedding::AppContext& context, const QStringList& arguments = {});
  // The same with the controller's environment given; its messenger and
  // assets folder are the context's when unset.
  static KestrovaneApp* start(embedding::AppContext& context, const QStringList& arguments,
                              ControllerEnvironment environment);
  // Registers the screens' QML module (its types once per process) and makes
  // it importable as "Kestrovane".
  static void prepareEngine(QQmlEngine& engine);
  // Ends the controller's services; the engine's stop waits for their
  // teardown.
  ~KestrovaneApp() override;

  QQuickItem* rootItem() const { return _rootItem; }
  KestrovaneController* controller() const;

 private:
  KestrovaneApp(embedding::AppContext& context, QObject* parent, QQuickItem* rootItem,
                KestrovaneController* controller);

  // Tells the controller whenever the main window (the one that holds the
  // view) becomes or stops being shown and active.
  void _followForeground(QQuickWindow& view);
  void _watchMainWindow();
  void _updateForeground();

  embedding::AppContext& _context;
  QPointer<QWindow> _view;
  QPointer<QWindow> _mainWindow;
  QQuickItem* _rootItem;
  QPointer<KestrovaneController> _controller;
};
