// One device heard by discovery; never stored.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "models/timestamp.h"

struct NearbyPeer {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name READ shownName)
  Q_PROPERTY(QString address READ addressText)
  Q_PROPERTY(qint64 port MEMBER port)
  Q_PROPERTY(QString platform MEMBER platform)
  Q_PROPERTY(qint64 transferVersion MEMBER transferVersion)
  Q_PROPERTY(QStringList capabilities MEMBER capabilities)
  Q_PROPERTY(QStringList automaticScreenshotSourceIds MEMBER automaticScreenshotSourceIds)

 public:
  QString id;
  QString name;
  QHostAddress address;  // where its last announcement came from
  qint64 port = 0;       // its transfer port
  QByteArray publicKey;
  QString platform;
  Timestamp lastSeen;
  qint64 transferVersion = 3;  // 3 when the device did not say
  QStringList capabilities;    // a set: each text once, in the order first heard
  QStringList automaticScreenshotSourceIds;  // a set, as above

  QString addressText() const;
  QString shownName() const;  // the name without direction controls

  bool operator==(const NearbyPeer&) const = default;
};
