// The application root. It owns what the application shows and lives as a
// child of the window's content item, so the engine releases it with the
// content; the one controller goes with it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

#include "embedding/engine.h"

class KestrovaneController;
class QQuickItem;

class KestrovaneApp : public QObject {
 public:
  // Puts the root view into the context's window and starts the controller;
  // null when its QML fails. `arguments` are the entry point's.
  static KestrovaneApp* start(embedding::AppContext& context, const QStringList& arguments = {});
  // Ends the controller's services.
  ~KestrovaneApp() override;

  QQuickItem* rootItem() const { return _rootItem; }
  KestrovaneController* controller() const;

 private:
  KestrovaneApp(QObject* parent, QQuickItem* rootItem, KestrovaneController* controller);

  QQuickItem* _rootItem;
  QPointer<KestrovaneController> _controller;
};
