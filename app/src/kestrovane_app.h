// The application root. It owns what the application shows and lives as a
// child of the window's content item, so the engine releases it with the
// content.
#pragma once

#include <QObject>

#include "embedding/engine.h"

class QQuickItem;

class KestrovaneApp : public QObject {
 public:
  // Puts the root view into the context's window; null when its QML fails.
  static KestrovaneApp* start(embedding::AppContext& context);

  QQuickItem* rootItem() const { return _rootItem; }

 private:
  KestrovaneApp(QObject* parent, QQuickItem* rootItem);

  QQuickItem* _rootItem;
};
