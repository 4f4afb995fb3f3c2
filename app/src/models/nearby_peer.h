// One device heard by discovery; never stored.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <QStringList>

#include "models/timestamp.h"

struct NearbyPeer {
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

  bool operator==(const NearbyPeer&) const = default;
};
