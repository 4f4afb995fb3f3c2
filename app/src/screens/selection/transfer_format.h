// The shared texts and file kinds, for QML: sizes, codes, dates, the
// percentage a transfer shows, and what a file's name makes of its tile.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

class TransferFormat : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  Q_INVOKABLE QString formatBytes(qint64 bytes) const;
  Q_INVOKABLE QString formatVerificationCode(const QString& code) const;
  Q_INVOKABLE QString formatTransferDate(const QDateTime& time) const;
  Q_INVOKABLE QString formatRelativeTransferDate(const QDateTime& time, const QDateTime& now) const;
  // `record` holds a TransferRecord; anything else gives 0.
  Q_INVOKABLE int visibleTransferPercentage(const QVariant& record) const;
  Q_INVOKABLE QString fileExtension(const QString& name) const;
  Q_INVOKABLE bool isImageExtension(const QString& extension) const;
  Q_INVOKABLE bool isVideoExtension(const QString& extension) const;
  Q_INVOKABLE bool usesContainedImage(const QString& extension) const;
  Q_INVOKABLE QColor extensionColour(const QString& extension) const;
  // A TablerIconData value.
  Q_INVOKABLE int fileIcon(const QString& name) const;
};
