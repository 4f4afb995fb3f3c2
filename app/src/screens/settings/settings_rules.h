// The rules of the two names a user types, for the Settings dialogs: the
// same validation and normalising as the settings model (and so the
// controller) applies. A message of "" means the text is fine.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class SettingsRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE QString validateDeviceName(const QString& name) const;
  Q_INVOKABLE QString normaliseDeviceName(const QString& name) const;
  Q_INVOKABLE QString validateFolderName(const QString& name) const;
  Q_INVOKABLE QString normaliseFolderName(const QString& name) const;
};
