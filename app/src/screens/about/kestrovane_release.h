// The release notes built into the program, newest first, for the
// changelog page.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

struct KestrovaneRelease {
  QString version;
  QString build;
  QString date;  // as shown
  QStringList notes;

  // "Version 1.1.4 · Build 8", as the controller's version label reads.
  QString versionLabel() const;
};

const QList<KestrovaneRelease>& kestrovaneReleases();

// The releases for QML: maps of "version", "build", "date", "notes" and
// "versionLabel", newest first.
class KestrovaneReleases : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList releases READ releases CONSTANT)

 public:
  using QObject::QObject;
  QVariantList releases() const;
};
