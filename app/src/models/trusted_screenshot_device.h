// A device trusted for automatic screenshots, and the id-keyed map of them.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include "models/json_fwd.h"

struct TrustedScreenshotDevice {
  Q_GADGET
  Q_PROPERTY(QString id MEMBER id)
  Q_PROPERTY(QString name READ shownName)

 public:
  QString id;
  QString name;
  QByteArray publicKey;  // stored as a list of byte values

  QString shownName() const;  // the name without direction controls

  // "id" and "name" texts and "publicKey" a list; only its integer items
  // count, and one outside 0..255 fails (no key byte can equal it).
  static TrustedScreenshotDevice fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const TrustedScreenshotDevice&) const = default;
};

// Device id -> device, in insertion order; the key is always the device's id.
class TrustedScreenshotDeviceMap {
 public:
  // Replaces the entry of the same id in its place, or appends.
  void set(const TrustedScreenshotDevice& device);
  bool remove(const QString& id);
  const TrustedScreenshotDevice* find(const QString& id) const;
  bool contains(const QString& id) const { return find(id) != nullptr; }
  QStringList ids() const;

  qsizetype size() const { return _devices.size(); }
  bool isEmpty() const { return _devices.isEmpty(); }
  const QList<TrustedScreenshotDevice>& devices() const { return _devices; }
  auto begin() const { return _devices.cbegin(); }
  auto end() const { return _devices.cend(); }

  // Object of id -> device. Reading keeps the entries whose key is the
  // device's id and whose id, name and key are not empty; others are dropped.
  static TrustedScreenshotDeviceMap fromJson(const Json& json);
  Json toJson() const;

  bool operator==(const TrustedScreenshotDeviceMap&) const = default;

 private:
  QList<TrustedScreenshotDevice> _devices;
};
