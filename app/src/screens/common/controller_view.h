// What a section computes from the controller for QML: it reads the
// controller again on every change notification, so the lists it keeps are
// synced in place and their delegates stay.
#pragma once

#include <QObject>
#include <QPointer>

class KestrovaneController;

class ControllerView : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* controller READ controllerObject WRITE setController NOTIFY controllerChanged)

 public:
  using QObject::QObject;

  QObject* controllerObject() const;
  void setController(QObject* controller);

 signals:
  void controllerChanged();

 protected:
  // Null until set, and again once the controller is gone.
  KestrovaneController* controller() const;
  // Reads the controller again; also when it is set.
  virtual void refresh() = 0;

 private:
  // Always a KestrovaneController; held as a QObject so that this header
  // needs only its name.
  QPointer<QObject> _controller;
  QMetaObject::Connection _listener;
};
